// dialtone: plays the show on a virtual PC. Built twice: as dialtone, which runs headless and
// hands every other run to the second build, dialtone-media (DIALTONE_MEDIA), which has the
// window, the terminal player and the renderer (see app/media_binary.h).
#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "app/media_binary.h"
#include "app/output_check.h"
#include "app/pack_source.h"
#include "assets/default_pack.h"
#include "frontends/bank_notice.h"
#include "frontends/png_frame_sink.h"
#include "frontends/render_options.h"
#include "frontends/show_run.h"
#include "frontends/sink_tee.h"
#include "frontends/text_screen_print.h"
#if DIALTONE_MEDIA
#include "app/watch_loop.h"
#include "frontends/live/live_window.h"
#include "frontends/render/render_sink.h"
#include "frontends/terminal/terminal_player.h"
#endif
#include "frontends/wav_file_sink.h"
#include "output/output_file.h"
#include "output/stop_signals.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/profile.h"
#include "vpc/trace.h"

namespace {

constexpr const char* kVersion = "0.1.0";

uint32_t hostTimeOfDayHundredths() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return uint32_t(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                    ts.tv_nsec / 10000000);
}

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

void listProfiles() {
    for (const vpc::Profile& p : vpc::profiles()) {
        std::printf("%-10s %s%s\n", p.name.c_str(), p.summary.c_str(),
                    &p == &vpc::defaultProfile() ? "" : "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "dialtone plays a self-running BBS advertisement on a virtual PC of 1991: a VGA picture "
        "show, an FM song and speech, and a closing ANSI screen.\n\n"
        "Examples:\n"
        "  dialtone --headless                      run in virtual time, print the exit screen\n"
        "  dialtone --headless --trace run.jsonl --clock 12:00:00.30 --key 9.5\n"
        "  dialtone --list-profiles"};
    app.set_version_flag("--version", kVersion);

    bool headless = false;
    bool terminal = false;
    bool list = false;
    std::string traceFile;
    std::string wavFile;
    std::string renderFile;
    int fps = 60;
    std::string size = "1280x960";
    double hold_s = 3;
    bool verbose = false;
    std::string framesDir;
    std::string profileName = vpc::defaultProfile().name;
    std::vector<double> keys;
    std::string dir = ".";
    std::string packFile;
    std::string clock;
    double timeLimit = 3600;
    double startAt = 0;
    bool mute = false;
    bool noSoundBlaster = false;
    bool fullscreen = false;
    bool watch = false;
    int scale = 0;
    app.add_flag("--headless", headless,
                 "run in virtual time with no window and no sound, as fast as the host allows");
    app.add_flag("--terminal", terminal,
                 "play in this terminal with 24-bit colour half-blocks (the default without a "
                 "display, when standard output is a terminal)");
    app.add_option("--trace", traceFile, "write the machine's trace (JSON Lines) to FILE")
        ->option_text("FILE");
    app.add_option("--render", renderFile,
                   "render the run into a video file (.mp4 or .mkv: H.264 and AAC), as fast as "
                   "the host allows, with no window")
        ->option_text("FILE");
    app.add_option("--fps", fps, "frames a second of --render (default 60)")
        ->option_text("N")
        ->check(wholeNumber(1, 120));
    app.add_option("--size", size,
                   "picture size of --render: a whole multiple of 320x240 (default 1280x960)")
        ->option_text("WxH");
    app.add_option("--hold", hold_s,
                   "--render and --frames end with the exit screen on show this long, the sound "
                   "fading out meanwhile (default 3)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_flag("--verbose", verbose, "show the video libraries' own messages during --render");
    app.add_option("--wav", wavFile, "write the sound to FILE (16-bit mono WAV, 48 kHz)")
        ->option_text("FILE");
    app.add_option("--frames", framesDir,
                   "write every changed display frame as a PNG into DIR, listed in frames.txt")
        ->option_text("DIR");
    app.add_option("--profile", profileName, "the machine to emulate (see --list-profiles)")
        ->option_text("NAME");
    app.add_flag("--list-profiles", list, "list the machine profiles and exit");
    app.add_option("--key", keys, "press Space at this virtual time in seconds (repeatable)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_option("--dir", dir, "the DOS working directory, where standard.bnk is looked for")
        ->option_text("DIR")
        ->check(CLI::ExistingDirectory);
    app.add_option("--pack", packFile,
                   "play this show pack instead of the built-in one: a pack file, or a show's "
                   "folder with its manifest.toml, built as dialtone-pack builds it")
        ->option_text("FILE|DIR");
    app.add_option("--clock", clock,
                   "time of day at power-on, e.g. 23:59:58.50 (default: the host's time)")
        ->option_text("HH:MM:SS.hh");
    app.add_option("--time-limit", timeLimit,
                   "switch the machine off after this many virtual seconds (0: never)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_option("--start-at", startAt,
                   "show and play the run from this moment on, in virtual seconds: the machine "
                   "runs silently up to it as fast as it can (--time-limit then counts from it)")
        ->option_text("SECONDS")
        ->check(kSeconds);
    app.add_flag("--watch", watch,
                 "with --pack DIR, in the window or the terminal: build and play the show again "
                 "(from the start, or --start-at) whenever a file its manifest names changes");
    app.add_flag("--mute", mute,
                 "play without sound on this computer (a --wav or --render file still gets the "
                 "sound)");
    app.add_flag("--no-sb", noSoundBlaster, "run without a Sound Blaster");
    app.add_flag("--fullscreen", fullscreen, "start in fullscreen (Alt+Enter switches)");
    app.add_option("--scale", scale, "window size as a multiple of 320x240 (default: fit)")
        ->option_text("N")
        ->check(wholeNumber(1, 16));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
        // One line, naming the option and what is wrong with it.
        std::fprintf(stderr, "dialtone: %s (see dialtone --help)\n", e.what());
        return 2;
    }
    if (list) {
        listProfiles();
        return 0;
    }
    if (!std::isfinite(hold_s) || hold_s < 0 || hold_s > 600) {
        std::fprintf(stderr, "dialtone: --hold: give a number of seconds from 0 to 600\n");
        return 2;
    }
    int renderWidth = 1280, renderHeight = 960;
    if (auto problem = frontends::parseRenderSize(size, renderWidth, renderHeight)) {
        std::fprintf(stderr, "dialtone: --size: %s\n", problem->c_str());
        return 2;
    }
    if (!renderFile.empty()) {
        if (!frontends::renderContainerFor(renderFile)) {
            std::fprintf(stderr,
                         "dialtone: --render: %s: give a file name ending in .mp4 or .mkv\n",
                         renderFile.c_str());
            return 2;
        }
        if (!wavFile.empty() || !framesDir.empty()) {
            std::fprintf(stderr,
                         "dialtone: --render: give --wav and --frames a run of their own\n");
            return 2;
        }
        std::error_code ec;
        const auto parent = std::filesystem::path(renderFile).parent_path();
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            std::fprintf(stderr, "dialtone: --render: %s: no folder %s to write it in\n",
                         renderFile.c_str(), parent.c_str());
            return 2;
        }
        const auto status = std::filesystem::status(renderFile, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            std::fprintf(stderr,
                         "dialtone: --render: %s: is not a regular file; a render is written "
                         "only as a file of its own\n",
                         renderFile.c_str());
            return 2;
        }
    }

#if !DIALTONE_MEDIA
    if (!headless || !renderFile.empty() || watch) return app::runMediaProgram(argv);
#endif

    frontends::RunOptions options;
    options.profile = vpc::findProfile(profileName);
    if (!options.profile) {
        std::fprintf(stderr,
                     "dialtone: --profile: no machine profile named \"%s\" (try "
                     "--list-profiles)\n",
                     profileName.c_str());
        return 2;
    }
    options.dosDirectory = dir;
    uint32_t hundredths = hostTimeOfDayHundredths();
    if (!clock.empty()) {
        auto parsed = vpc::parseTimeOfDay(clock);
        if (!parsed) {
            std::fprintf(stderr, "dialtone: --clock: \"%s\" is not a time of day HH:MM:SS.hh\n",
                         clock.c_str());
            return 2;
        }
        hundredths = *parsed;
    }
    options.startTicks = vpc::ticksForTimeOfDay(hundredths);
    for (double k : keys) options.keys.push_back(vpc::fromSeconds(k));
    options.startAt = vpc::fromSeconds(startAt);
    options.timeLimit = timeLimit > 0 ? options.startAt + vpc::fromSeconds(timeLimit) : 0;
    // A limit the user asked for ends a clip; the default one catches a show that never ends.
    const bool clipLimit = app.count("--time-limit") > 0 && timeLimit > 0;
    options.soundBlaster = !noSoundBlaster;

    if (watch && (packFile.empty() || !app::isShowSource(packFile))) {
        std::fprintf(stderr, "dialtone: --watch: give the show's folder with --pack DIR\n");
        return 2;
    }
    if (watch && (headless || !renderFile.empty() || !wavFile.empty() || !framesDir.empty())) {
        std::fprintf(stderr,
                     "dialtone: --watch plays in the window or the terminal, not with --headless, "
                     "--render, --wav or --frames\n");
        return 2;
    }
    pack::ShowPack loadedPack;
    const pack::ShowPack* show = &assets::defaultPack();
    if (watch) {
        loadedPack.title = "dialtone: " + packFile;  // the window's title; the watch builds
        show = &loadedPack;
    } else if (!packFile.empty()) {
        if (auto error = app::loadPackSource(packFile, loadedPack, std::cerr)) {
            std::fprintf(stderr, "dialtone: --pack: %s\n", error->c_str());
            return 2;
        }
        show = &loadedPack;
    }

#if DIALTONE_MEDIA
    if (!renderFile.empty()) headless = true;
    if (!headless && !terminal && !frontends::LiveWindow::displayAvailable()) {
        if (!::isatty(1)) {
            std::fprintf(stderr,
                         "dialtone: no display to open a window on; render instead: dialtone "
                         "--render show.mp4 (or --headless, with --wav FILE or --frames DIR)\n");
            return 2;
        }
        terminal = true;
    }
#endif
    if (!renderFile.empty() && (!wavFile.empty() || !framesDir.empty())) {
        std::fprintf(stderr, "dialtone: --render: give --wav and --frames a run of their own\n");
        return 2;
    }
    // Every output is checked before any is made, so that a refused run leaves every file as
    // it was.
    if (auto problem = app::checkOutputs({{"--trace", traceFile},
                                          {"--wav", wavFile},
                                          {"--render", renderFile},
                                          {"--frames", framesDir, true}})) {
        std::fprintf(stderr, "dialtone: %s\n", problem->c_str());
        return 2;
    }
    output::installStopSignals();
    options.stop = output::stopFlag();

#if DIALTONE_MEDIA
    // The window or the terminal first: when it cannot be had, no output has been made yet.
    std::unique_ptr<frontends::LiveWindow> live;
    if (!headless && !terminal) {
        try {
            live = std::make_unique<frontends::LiveWindow>(
                frontends::LiveSettings{show->title, mute, fullscreen, scale, options.startAt});
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dialtone: %s\n", e.what());
            return 2;
        }
    }
    std::unique_ptr<frontends::TerminalPlayer> player;
    if (terminal && !headless) {
        player = std::make_unique<frontends::TerminalPlayer>(mute, options.startAt);
    }
#endif

    std::optional<output::OutputFile> traceOut;
    std::unique_ptr<vpc::TraceFile> trace;
    std::unique_ptr<frontends::WavFileSink> wav;
    std::unique_ptr<frontends::PngFrameSink> frames;
#if DIALTONE_MEDIA
    std::unique_ptr<frontends::RenderSink> render;
#endif
    frontends::FrameTee frameTee;
    frontends::AudioTee audioTee;
    try {
        if (!traceFile.empty()) {
            traceOut.emplace(traceFile);
            trace = std::make_unique<vpc::TraceFile>(
                [&traceOut](std::string_view lines) { traceOut->write(lines); });
            options.trace = trace.get();
        }
        if (!wavFile.empty()) {
            wav = std::make_unique<frontends::WavFileSink>(wavFile);
            wav->startAt(options.startAt);
            audioTee.add(wav.get());
        }
        if (!framesDir.empty()) {
            frames = std::make_unique<frontends::PngFrameSink>(framesDir);
            frameTee.add(frames.get());
        }
#if DIALTONE_MEDIA
        if (!renderFile.empty()) {
            frontends::RenderSettings settings;
            settings.path = renderFile;
            settings.encoder.width = renderWidth;
            settings.encoder.height = renderHeight;
            settings.encoder.fps = fps;
            settings.encoder.verbose = verbose;
            settings.startAt = options.startAt;
            render = std::make_unique<frontends::RenderSink>(settings);
            frameTee.add(render.get());
            audioTee.add(render.get());
            options.holdStarts = [&render](vpc::Machine&, vpc::Time from, vpc::Time until) {
                render->fadeOut(from, until);
            };
        } else
#endif
            if (frames) {
            // The frames show the held exit screen; the WAV ends with the program, as without
            // them.
            options.holdStarts = [](vpc::Machine& m, vpc::Time, vpc::Time) {
                m.setAudioSink(nullptr);
            };
        }
#if DIALTONE_MEDIA
        if (render) options.hold = vpc::fromSeconds(hold_s);
#endif
        if (frames) options.hold = vpc::fromSeconds(hold_s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dialtone: %s\n", e.what());
        return 2;
    }

#if DIALTONE_MEDIA
    if (player) {
        frameTee.add(player.get());
        audioTee.add(player.get());
        options.timeLimit = 0;
        options.afterRun = [&player](vpc::Machine&) { player.reset(); };
    }
    if (live) {
        frameTee.add(live.get());
        audioTee.add(live.get());
        options.timeLimit = 0;  // a person is watching: the window's close ends it
        options.afterRun = [&live](vpc::Machine& m) {
            live->holdFinalScreen(m, vpc::Vga::frameAtOrAfter(m.now()));
        };
    }
#endif
    options.frameSink = frameTee.single();
    options.audioSink = audioTee.single();

    frontends::ShowRunResult run;
    try {
#if DIALTONE_MEDIA
        if (watch) {
            run = app::playWatching(packFile, options, app::WatchFrontEnd{live.get(), player.get()},
                                    std::cerr);
            player.reset();  // the terminal as it was, before the exit screen is printed
        } else
#endif
            run = frontends::runShowOnce(*show, options);
        // An interrupted run finishes its files too: each whole, holding the run up to the stop.
        if (trace) {
            trace->flush();
            traceOut->commit();
        }
        if (wav) wav->finish();
        if (frames) frames->finish();
#if DIALTONE_MEDIA
        // A clip cut by its time limit ends just before it: --time-limit 6 gives 6 s of video.
        const bool cut = run.result.end == vpc::RunResult::End::timeLimit;
        if (render) render->finish(cut ? run.endTime - 1 : run.shownUntil);
#endif
    } catch (const std::exception& e) {
#if DIALTONE_MEDIA
        player.reset();
#endif
        std::fprintf(stderr, "dialtone: %s\n", e.what());
        return 2;
    }
    if (const int signal = output::stopSignal()) {
        std::fprintf(stderr, "dialtone: stopped by %s at %.2f s of the run%s\n",
                     signal == SIGINT    ? "Ctrl+C"
                     : signal == SIGTERM ? "SIGTERM"
                     : signal == SIGHUP  ? "SIGHUP"
                                         : "a signal",
                     vpc::toSeconds(run.endTime),
                     traceOut || wav || frames || !renderFile.empty()
                         ? "; the files hold the run up to there"
                         : "");
        return output::exitStatusFor(signal);
    }
    if (options.startAt > run.endTime) {
        std::fprintf(stderr, "dialtone: --start-at: the run ended at %.2f s, before %g s\n",
                     vpc::toSeconds(run.endTime), startAt);
    }
    using End = vpc::RunResult::End;
    switch (run.result.end) {
        case End::loadRefused:
            std::fprintf(stderr, "dialtone: the show cannot be loaded: %s\n",
                         run.result.message.c_str());
            return 2;
        case End::timeLimit:
            if (clipLimit) {
                std::fprintf(stderr, "dialtone: stopped at the time limit, %g s into the run\n",
                             vpc::toSeconds(run.endTime));
                return 0;
            }
            std::fprintf(stderr, "dialtone: the show had not ended after %g virtual seconds\n",
                         timeLimit);
            return 3;
        case End::poweredOff:
            return 0;
        case End::exited:
            break;
    }
    if (const auto notice = frontends::bankFileNotice(dir, run.bankRefusal)) {
        std::fprintf(stderr, "%s\n", notice->c_str());
    }
    const int rows = run.videoMode == 0x03 ? run.cursorRow : 0;
    std::fputs(frontends::textScreenAsAnsi(run.textScreen, rows).c_str(), stdout);
    return run.result.returnCode;
}
