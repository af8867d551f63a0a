// The web page's machine: what the page's worker calls (dialtone-worker.js). A pack is loaded
// and checked as `dialtone --pack` checks it, the page's options are taken as the command line
// takes them, and the show runs on the virtual PC in real time or in virtual time, its trace
// kept in the worker's memory file system for the page.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "frontends/pack_file_load.h"
#include "frontends/show_run.h"
#include "frontends/web/page_options.h"
#include "frontends/web/wasm/web_sink.h"
#include "pack/cp437.h"
#include "vpc/machine.h"
#include "vpc/trace.h"

// clang-format off
EM_JS(void, dt_run_ended, (int end, int code, double t_us, const char* message, int mode,
                           const char* text), {
    self.dialtoneHost.runEnded(end, code, t_us, UTF8ToString(message), mode, UTF8ToString(text));
});
// clang-format on

namespace {

constexpr const char* kTraceFile = "/run.jsonl";
constexpr const char* kDosDirectory = "/dos";
// A run in virtual time stops where the command line's headless run does.
constexpr double kVirtualTimeLimit_s = 3600;

// How a run ended, as the page reads it.
enum PageEnd { endExited = 0, endPoweredOff = 1, endTimeLimit = 2, endLoadRefused = 3 };

// The trace to a file, watching for the program's exit so that the page hears of it while the
// final screen is still held.
class WatchedTrace : public vpc::Trace {
  public:
    explicit WatchedTrace(std::FILE* out) : file_(out), out_(out) {}
    void event(vpc::Time t, const char* ev, std::initializer_list<Field> fields) override {
        file_.event(t, ev, fields);
        if (std::strcmp(ev, "exit") != 0) return;
        exited_ = true;
        for (const Field& f : fields) {
            if (std::strcmp(f.name, "code") == 0) exitCode_ = int(f.number);
        }
    }
    void flush() { std::fflush(out_); }
    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }

  private:
    vpc::TraceFile file_;
    std::FILE* out_;
    bool exited_ = false;
    int exitCode_ = 0;
};

// The text screen's 25 rows of 80 characters as UTF-8, one line each, for the page to lay over
// the picture of the exit screen.
std::string textRows(vpc::Machine& m) {
    const uint8_t* cells = m.memory().data() + vpc::kTextBase;
    std::string out;
    for (int row = 0; row < 25; ++row) {
        if (row) out += '\n';
        for (int col = 0; col < 80; ++col) {
            const uint8_t c = cells[(row * 80 + col) * 2];
            pack::appendUtf8(out, c == 0 ? U' ' : pack::cp437ToUnicode(c));
        }
    }
    return out;
}

struct Page {
    pack::ShowPack pack;
    bool packLoaded = false;
    frontends::RunOptions options;
    std::string message;
};

Page& page() {
    static Page p;
    return p;
}

}  // namespace

extern "C" {

// Checks the pack file's bytes; null when it is good (it is then the pack that plays), else the
// one message naming `name`, the item and the rule.
EMSCRIPTEN_KEEPALIVE const char* dtLoadPack(const uint8_t* bytes, uint32_t size, const char* name) {
    Page& p = page();
    pack::ShowPack loaded;
    if (auto problem = frontends::loadPackBytes(name, std::span(bytes, size), loaded)) {
        p.message = *problem;
        return p.message.c_str();
    }
    p.pack = std::move(loaded);
    p.packLoaded = true;
    return nullptr;
}

EMSCRIPTEN_KEEPALIVE const char* dtPackTitle() {
    return page().pack.title.c_str();
}

// The page's ?clock, ?profile and ?nosb (null pointers for absent values); null when they are
// good, else the message.
EMSCRIPTEN_KEEPALIVE const char* dtConfigure(const char* clock, const char* profile, int noSb,
                                             uint32_t hostHundredths) {
    Page& p = page();
    frontends::PageOptions given;
    if (clock) given.clock = clock;
    if (profile) given.profile = profile;
    given.noSoundBlaster = noSb != 0;
    if (auto problem = frontends::applyPageOptions(given, hostHundredths, p.options)) {
        p.message = *problem;
        return p.message.c_str();
    }
    return nullptr;
}

// Runs the loaded pack. In real time the machine keeps to the clock and the final screen is held
// until the page asks to stop; in virtual time it runs as fast as it can. The page hears of the
// end through dialtoneHost.runEnded, with the trace in kTraceFile.
EMSCRIPTEN_KEEPALIVE void dtRun(int realTime, uint32_t outputRate_hz) {
    Page& p = page();
    if (!p.packLoaded) {
        dt_run_ended(endLoadRefused, 2, 0, "no pack is loaded", 0, "");
        return;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(kTraceFile, "w"), std::fclose);
    WatchedTrace trace(file.get());
    frontends::WebSink sink(realTime != 0, outputRate_hz);
    frontends::RunOptions options = p.options;
    options.dosDirectory = kDosDirectory;
    options.trace = &trace;
    options.frameSink = &sink;
    options.audioSink = &sink;
    options.timeLimit = realTime ? 0 : vpc::fromSeconds(kVirtualTimeLimit_s);
    bool told = false;
    options.afterRun = [&](vpc::Machine& m) {
        if (!trace.exited()) return;
        trace.flush();
        sink.sendSound();
        dt_run_ended(endExited, trace.exitCode(), double(vpc::toMicroseconds(m.now())), "",
                     m.vga().mode(), textRows(m).c_str());
        told = true;
        sink.holdFinalScreen(m, vpc::Vga::frameAtOrAfter(m.now()));
    };
    const frontends::ShowRunResult run = frontends::runShowOnce(p.pack, options);
    if (told) return;
    trace.flush();
    sink.sendSound();
    using End = vpc::RunResult::End;
    const int end = run.result.end == End::poweredOff  ? endPoweredOff
                    : run.result.end == End::timeLimit ? endTimeLimit
                    : run.result.end == End::exited    ? endExited
                                                       : endLoadRefused;
    // A load the machine refused gives its reason (the memory the program needs, say).
    dt_run_ended(end, run.result.returnCode, double(vpc::toMicroseconds(run.endTime)),
                 run.result.message.c_str(), run.videoMode, "");
}

}  // extern "C"

int main() {
    // The DOS working directory: empty, so standard.bnk is looked for and not found, as in a
    // folder without one.
    ::mkdir(kDosDirectory, 0755);
    return 0;
}
