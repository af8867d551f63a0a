/*
 * Sets up a door run from the front end request and reports how it ended. The constructor settles
 * speed, time limit and descriptors, with a drop file overriding the defaults, and makes the link
 * on them; attach then builds the player on that link and adds it to the frame sinks; finish hands
 * the player and the run's result to endDoor. A drop file that cannot be used throws before the
 * link is made.
 */
#include "frontends/door/door_front_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "frontends/door/door32_drop_file.h"
#include "frontends/door/door_session.h"
#include "frontends/door/fd_caller_link.h"
#include "frontends/host_clock.h"

namespace frontends::door {
namespace {

// The caller's descriptors, the speed and the time limit a drop file gives; throws with the line
// that says what is wrong with it.
void fromDropFile(const std::string& file, long baud, int& fd, DoorSettings& settings) {
    std::string problem;
    const auto drop = readDoor32(file, problem);
    if (!drop) throw std::runtime_error("--door32: " + problem);
    if (drop->comm == Door32Drop::Comm::serial) {
        throw std::runtime_error("--door32: " + file +
                                 ": line 1 asks for a serial port; the door plays over telnet (2) "
                                 "or standard input and output (0)");
    }
    // A speed given in the request wins. A board's speed under 300, including 0 for not stated,
    // leaves the default the constructor has already set.
    if (baud == 0 && drop->speed >= 300) settings.baud = drop->speed;
    // No time left: the door ends at its first frame.
    settings.timeLimit_s = drop->minutesLeft > 0 ? double(drop->minutesLeft) * 60 : 1e-9;
    if (drop->comm == Door32Drop::Comm::telnet) {
        // F_GETFD changes nothing and fails on a descriptor that is not open, so a handle that was
        // not inherited is caught here.
        if (drop->handle < 0 || ::fcntl(drop->handle, F_GETFD) < 0) {
            throw std::runtime_error("--door32: " + file + ": line 2: socket " +
                                     std::to_string(drop->handle) + " is not open in this process");
        }
        fd = drop->handle;
    }
    if (drop->emulation == 0) {
        // Written straight to the descriptor, since the link is not made yet; the - 1 leaves out
        // the closing NUL.
        static const char kNoAnsi[] = "\r\nThis door needs an ANSI terminal.\r\n";
        ssize_t unused = ::write(fd < 0 ? 1 : fd, kNoAnsi, sizeof kNoAnsi - 1);
        (void)unused;
        throw std::runtime_error("--door32: " + file +
                                 ": line 10: the caller's terminal is not ANSI (0); told so");
    }
}

class DoorFrontEnd final : public FrontEnd {
  public:
    explicit DoorFrontEnd(const FrontEndRequest& r) {
        settings_.baud = r.baud > 0 ? r.baud : kDefaultBaud;
        settings_.startAt = r.startAt;
        int fd = -1;
        if (!r.door32File.empty()) fromDropFile(r.door32File, r.baud, fd, settings_);
        // An fd still at -1 means no socket: the link then gets descriptors 0 and 1.
        link_ = std::make_unique<FdCallerLink>(fd < 0 ? 0 : fd, fd < 0 ? 1 : fd, false);
    }

    void attach(RunOptions& options, FrameTee& frames, AudioTee&) override {
        // Set before the player is made, because the player keeps its own copy of the settings.
        settings_.stop = options.stop;
        options.hold = 0;
        player_ = std::make_unique<DoorPlayer>(*link_, settings_, clock_);
        frames.add(player_.get());  // and no sound: a caller has none
    }

    void finish(const ShowRunResult& run) override {
        if (player_) reportDoor(endDoor(*player_, run), stderr);
    }
    bool showsExitScreen() const override { return true; }

  private:
    DoorSettings settings_;
    HostClock clock_;
    std::unique_ptr<FdCallerLink> link_;
    // Declared last so that it is destroyed first: it holds references to the link and the clock.
    std::unique_ptr<DoorPlayer> player_;
};

}  // namespace

FrontEndKind doorFrontEnd() {
    return {"door", "a caller on standard input and output, or a board's DOOR32.SYS",
            [] { return false; },  // only when asked for
            [](const FrontEndRequest& r) { return std::make_unique<DoorFrontEnd>(r); }};
}

}  // namespace frontends::door
