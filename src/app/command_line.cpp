#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace app {

namespace {

// The longest time any option may name, about eleven days: far beyond any show, and far inside
// what the machine's clock counts (it wraps after about 3.77e9 seconds).
constexpr double kMaxSeconds = 1e6;

// A number of seconds as a person writes it: digits with an optional fraction, not negative,
// not NaN and not infinite; the message says so plainly rather than quoting a range.
const CLI::Validator kSeconds(
    [](std::string& text) -> std::string {
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(begin, &end);
        const bool number = end != begin && *end == '\0' && errno != ERANGE;
        if (!number || !std::isfinite(value) || text.find_first_of("xXpP") != std::string::npos) {
            return "\"" + text + "\" is not a number of seconds";
        }
        if (value < 0 || text[0] == '-') return "\"" + text + "\" is negative; give 0 or more";
        if (value > kMaxSeconds) {
            return "\"" + text + "\" is more than " + std::to_string(int64_t(kMaxSeconds)) +
                   " seconds; give 0 to " + std::to_string(int64_t(kMaxSeconds));
        }
        return {};
    },
    "SECONDS", "seconds");

// A whole number from `lo` to `hi`, said plainly when it is not one.
CLI::Validator wholeNumber(int lo, int hi) {
    const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return CLI::Validator(
        [lo, hi, range](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long value = std::strtol(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0' || errno == ERANGE) {
                return "\"" + text + "\" is not a whole number (give " + range + ")";
            }
            if (value < lo || value > hi) return "\"" + text + "\" is not from " + range;
            return {};
        },
        "N", "a whole number");
}

// What kind of run it is and the files it writes.
void addRunOptions(CLI::App& app, CommandLine& line) {
    app.add_flag("--headless", line.headless,
                 "run in virtual time with no window and no sound, as fast as the host allows");
    app.add_flag("--terminal", line.terminal,
                 "play in this terminal with 24-bit colour half-blocks (the default without a "
                 "display, when standard output is a terminal)");
    app.add_option("--trace", line.traceFile, "write the machine's trace (JSON Lines) to FILE")
        ->option_text("FILE");
    app.add_option("--render", line.renderFile,
                   "render the run into a video file (.mp4 or .mkv: H.264 and AAC), as fast as "
                   "the host allows, with no window")
        ->option_text("FILE");
    app.add_option("--fps", line.fps, "frames a second of --render (default 60)")
        ->option_text("N")
        ->check(wholeNumber(1, 120));
    app.add_option("--size", line.size,
                   "picture size of --render: a whole multiple of 320x240 (default 1280x960)")
        ->option_text("WxH");
    app.add_option("--hold", line.hold_s,
                   "--render and --frames end with the exit screen on show this long, the sound "
                   "fading out meanwhile (default 3)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_flag("--verbose", line.verbose,
                 "show the video libraries' own messages during --render");
    app.add_option("--wav", line.wavFile, "write the sound to FILE (16-bit mono WAV, 48 kHz)")
        ->option_text("FILE");
    app.add_option("--frames", line.framesDir,
                   "write every changed display frame as a PNG into DIR, listed in frames.txt")
        ->option_text("DIR");
}

// The machine, the show it runs and what happens during the run.
void addMachineOptions(CLI::App& app, CommandLine& line) {
    app.add_option("--profile", line.profileName, "the machine to emulate (see --list-profiles)")
        ->option_text("NAME");
    app.add_flag("--list-profiles", line.listProfiles, "list the machine profiles and exit");
    app.add_option("--key", line.keys_s, "press Space at this virtual time in seconds (repeatable)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_option("--dir", line.dir, "the DOS working directory, where standard.bnk is looked for")
        ->option_text("DIR")
        ->check(CLI::ExistingDirectory);
    app.add_option("--pack", line.packFile,
                   "play this show pack instead of the built-in one: a pack file, or a show's "
                   "folder with its manifest.toml, built as dialtone-pack builds it")
        ->option_text("FILE|DIR");
    app.add_option("--clock", line.clock,
                   "time of day at power-on, e.g. 23:59:58.50 (default: the host's time)")
        ->option_text("HH:MM:SS.hh");
    app.add_option("--time-limit", line.timeLimit_s,
                   "switch the machine off after this many virtual seconds (0: never)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_option("--start-at", line.startAt_s,
                   "show and play the run from this moment on, in virtual seconds: the machine "
                   "runs silently up to it as fast as it can (--time-limit then counts from it)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_flag("--watch", line.watch,
                 "with --pack DIR, in the window or the terminal: build and play the show again "
                 "(from the start, or --start-at) whenever a file its manifest names changes");
}

// The window and the sound on this computer.
void addPlayerOptions(CLI::App& app, CommandLine& line) {
    app.add_flag("--mute", line.mute,
                 "play without sound on this computer (a --wav or --render file still gets the "
                 "sound)");
    app.add_flag("--no-sb", line.noSoundBlaster, "run without a Sound Blaster");
    app.add_flag("--fullscreen", line.fullscreen, "start in fullscreen (Alt+Enter switches)");
    app.add_option("--scale", line.scale, "window size as a multiple of 320x240 (default: fit)")
        ->option_text("N")
        ->check(wholeNumber(1, 16));
}

}  // namespace

void addOptions(CLI::App& cli, CommandLine& line) {
    addRunOptions(cli, line);
    addMachineOptions(cli, line);
    addPlayerOptions(cli, line);
}

}  // namespace app
