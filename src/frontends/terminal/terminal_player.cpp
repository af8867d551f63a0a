#include "frontends/terminal/terminal_player.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "frontends/pc_keys.h"
#include "frontends/text_blink.h"
#include "output/stop_signals.h"
#include "vpc/machine.h"

namespace frontends {
namespace {

// The terminal as it was, and whether it is in the player's mode now. The signal handlers below
// use only async-signal-safe calls (tcsetattr, tcgetpgrp, write, sigmasks, signal, raise).
termios gSaved{};
termios gRaw{};
volatile std::sig_atomic_t gRawActive = 0;
volatile std::sig_atomic_t gRedraw = 0;

void say(const char* text) {
    ssize_t unused = ::write(1, text, std::strlen(text));
    (void)unused;
}

// The player may be in the background when it gives the terminal back: run from a subshell, the
// shell takes the terminal as soon as the subshell stops, which on a loaded machine is before the
// player's own Ctrl+Z handler runs. A background process that sets the terminal's modes (or
// writes, with tostop) is stopped by SIGTTOU inside the call, and would stop again at once after
// fg. SIGTTOU is held off while the terminal is given back; the modes are left to the shell then.
struct TtouHeldOff {
    sigset_t before;
    TtouHeldOff() {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        pthread_sigmask(SIG_BLOCK, &ttou, &before);
    }
    ~TtouHeldOff() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

// Gives the terminal back: its modes, the colours and the cursor, then `after` (Ctrl+Z clears
// the screen too).
void giveBack(const char* after) {
    const TtouHeldOff held;
    if (gRawActive && tcgetpgrp(0) == getpgrp()) tcsetattr(0, TCSANOW, &gSaved);
    say("\x1b[0m\x1b[?25h");
    if (*after) say(after);
}
void giveBack() {
    giveBack("");
}

void takeOver() {
    if (gRawActive) tcsetattr(0, TCSANOW, &gRaw);
    say("\x1b[?25l\x1b[2J");
    gRedraw = 1;
}

// Ctrl+Z: the terminal is given back before the stop, as a shell expects of a program.
void onSuspend(int) {
    const int saved = errno;
    giveBack("\x1b[2J\x1b[H");
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);  // stops once this handler returns, SIGTSTP being blocked until then
    errno = saved;
}

// fg (or bg): the player's mode again, and the whole picture drawn at the next frame.
void onContinue(int);

void installJobControl() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onSuspend;
    ::sigaction(SIGTSTP, &action, nullptr);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, nullptr);
}

void onContinue(int) {
    const int saved = errno;
    installJobControl();
    takeOver();
    errno = saved;
}

// A redraw at most this often: a terminal cannot take 70 full pictures a second.
constexpr auto kDrawInterval = std::chrono::milliseconds(40);

void appendColour(std::string& out, const char* kind, const uint8_t* c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%s;2;%d;%d;%dm", kind, c[0], c[1], c[2]);
    out += buf;
}

}  // namespace

TerminalPlayer::TerminalPlayer(bool mute, vpc::Time startAt)
    : audio_(mute), pacer_(false, startAt) {
    audio_.startAt(startAt);
    if (::isatty(0) && tcgetattr(0, &gSaved) == 0) {
        gRaw = gSaved;
        gRaw.c_lflag &= tcflag_t(~(ICANON | ECHO));
        gRaw.c_cc[VMIN] = 0;
        gRaw.c_cc[VTIME] = 0;
        raw_ = tcsetattr(0, TCSANOW, &gRaw) == 0;
        gRawActive = raw_;
    }
    std::fflush(stdout);
    installJobControl();
    // A second Ctrl+C ends the program at once: the terminal is given back first.
    output::setLastWordsHook(giveBack);
    std::fputs("\x1b[?25l\x1b[2J", stdout);  // hide the cursor, clear
}

TerminalPlayer::~TerminalPlayer() {
    std::fflush(stdout);
    ::signal(SIGTSTP, SIG_DFL);
    ::signal(SIGCONT, SIG_DFL);
    output::setLastWordsHook(nullptr);
    giveBack();
    gRawActive = 0;
    say("\x1b[2J\x1b[H");
    // Said once the terminal is back, where it stays in view.
    if (!audio_.problem().empty()) std::fprintf(stderr, "%s\n", audio_.problem().c_str());
}

void TerminalPlayer::readKeys(vpc::Machine& machine) {
    if (output::stopSignal()) throw vpc::PowerOff{};
    if (!raw_) return;
    // Only what is there: nothing waits for a key, whatever mode the terminal is in.
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0 || !(in.revents & POLLIN)) return;
    char buf[16];
    const ssize_t n = ::read(0, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
        if (const auto key = biosKeyForTyped(uint8_t(buf[i]))) {
            machine.pressKey(machine.now(), *key);
        }
    }
}

void TerminalPlayer::draw(const vpc::Machine& machine, uint64_t frame) {
    winsize ws{};
    int cols = 80, rows = 24;
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    // Each character cell is about twice as high as wide; a half block is a square pixel.
    int width = cols, height = (rows - 1) * 2;
    if (width * 3 > height * 4) width = height * 4 / 3;
    if (height * 4 > width * 3) height = width * 3 / 4;
    height &= ~1;
    if (width < 4 || height < 2) return;
    renderDisplay(machine, frame, display_);
    scaleImage(display_, width, height, scaled_);
    out_ = "\x1b[H";
    const int left = (cols - width) / 2;
    for (int y = 0; y < height; y += 2) {
        out_ += "\x1b[0m";
        out_.append(size_t(left), ' ');
        for (int x = 0; x < width; ++x) {
            appendColour(out_, "38", &scaled_.rgb[(size_t(y) * width + x) * 3]);
            appendColour(out_, "48", &scaled_.rgb[(size_t(y + 1) * width + x) * 3]);
            out_ += "\xe2\x96\x80";  // upper half block
        }
        out_ += "\x1b[0m\r\n";
    }
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    drawStatus(cols, rows);
    std::fflush(stdout);
}

void TerminalPlayer::drawStatus(int cols, int rows) {
    std::string line = status_.substr(0, status_.find('\n'));
    if (line.size() < status_.size()) line += " ...";
    // Cut to the width, counting characters, not bytes of UTF-8.
    size_t at = 0;
    for (int n = 0; at < line.size() && n < cols; ++n) {
        ++at;
        while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    }
    line.resize(at);
    char move[32];
    std::snprintf(move, sizeof move, "\x1b[%d;1H", rows);
    std::string out = move;
    out += line.empty() ? "\x1b[0m\x1b[K" : "\x1b[0;1;37;41m" + line + "\x1b[K\x1b[0m";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

void TerminalPlayer::showStatus(const std::string& text) {
    status_ = text;
    winsize ws{};
    int cols = 80, rows = 24;
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    }
    drawStatus(cols, rows);
    std::fflush(stdout);
}

bool TerminalPlayer::idleUntilInterrupted() {
    for (;;) {
        if (output::stopSignal()) return false;
        if (interruption_ && interruption_()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void TerminalPlayer::restart(vpc::Time startAt) {
    pacer_.restart(startAt);
    dirty_ = true;
    audio_.restart(startAt);
    if (!status_.empty()) showStatus("");
}

void TerminalPlayer::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    using namespace std::chrono;
    readKeys(machine);
    if (interruption_ && interruption_()) throw vpc::PowerOff{};
    dirty_ |= changed || displayBlinks(machine, frame);
    const auto now = steady_clock::now();
    const bool again = gRedraw != 0;  // back from a stop: the screen was cleared
    if (again) {
        gRedraw = 0;
        dirty_ = true;
    }
    if (dirty_ && (again || now - lastDraw_ >= kDrawInterval)) {
        draw(machine, frame);
        lastDraw_ = now;
        dirty_ = false;
    }
    pacer_.keepTo(t, clock_);
}

void TerminalPlayer::play(std::span<const int16_t> samples, vpc::Time) {
    audio_.play(samples);
}

}  // namespace frontends
