// dialtone: plays the show on a virtual PC through one of the front ends of its table
// (frontends/front_end.h). The same main is linked into two programs: dialtone, whose table
// holds only the headless run and which hands every other run to dialtone-media, whose table
// has the window, the terminal player and the renderer too (see app/media_binary.h).
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "app/command_line.h"
#include "app/door_command.h"
#include "app/media_binary.h"
#include "app/output_check.h"
#include "app/pack_source.h"
#include "app/watch_loop.h"
#include "assets/default_pack.h"
#include "frontends/bank_notice.h"
#include "frontends/front_end.h"
#include "frontends/png_frame_sink.h"
#include "frontends/render_options.h"
#include "frontends/show_run.h"
#include "frontends/sink_tee.h"
#include "frontends/text_screen_print.h"
#include "frontends/wav_file_sink.h"
#include "install/version_text.h"
#include "output/input_registry.h"
#include "output/output_file.h"
#include "output/standard_output.h"
#include "output/stop_signals.h"
#include "output/terminal_text.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/profile.h"
#include "vpc/trace.h"

namespace {

uint32_t hostTimeOfDayHundredths() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return uint32_t(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 100 +
                    ts.tv_nsec / 10000000);
}

void listProfiles() {
    for (const vpc::Profile& p : vpc::profiles()) {
        std::printf("%-10s %s\n", p.name.c_str(), p.summary.c_str());
    }
}

// A refused run: the exit status, with its one line already printed.
using Refusal = std::optional<int>;

// The line is printed escaped and cut to length: the names in it come from the user or a show
// folder, and may hold anything.
Refusal refuse(const char* format, const std::string& a = {}, const std::string& b = {}) {
    const int size = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, a.c_str(), b.c_str());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::fprintf(stderr, "%s\n", output::printableMessage(text).c_str());
    return 2;
}

// The options of --render and --frames, checked before anything is opened.
Refusal checkRenderOptions(const app::CommandLine& line, int& width, int& height) {
    // The parser has refused what is not a number of seconds; a hold has its own ceiling.
    if (line.hold_s > 600) {
        return refuse("dialtone: --hold: give a number of seconds from 0 to 600\n");
    }
    if (auto problem = frontends::parseRenderSize(line.size, width, height)) {
        return refuse("dialtone: --size: %s\n", *problem);
    }
    if (line.renderFile.empty()) return {};
    if (!frontends::renderContainerFor(line.renderFile)) {
        return refuse("dialtone: --render: %s: give a file name ending in .mp4 or .mkv\n",
                      line.renderFile);
    }
    if (!line.wavFile.empty() || !line.framesDir.empty()) {
        return refuse("dialtone: --render: give --wav and --frames a run of their own\n");
    }
    std::error_code ec;
    const auto parent = std::filesystem::path(line.renderFile).parent_path();
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        return refuse("dialtone: --render: %s: no folder %s to write it in\n", line.renderFile,
                      parent.string());
    }
    const auto status = std::filesystem::status(line.renderFile, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return refuse(
            "dialtone: --render: %s: is not a regular file; a render is written only as a file "
            "of its own\n",
            line.renderFile);
    }
    return {};
}

// The machine the run uses: profile, DOS folder, clock, keys, time limits and the card.
Refusal machineOptions(const app::CommandLine& line, frontends::RunOptions& options) {
    options.profile = vpc::findProfile(line.profileName);
    if (!options.profile) {
        return refuse(
            "dialtone: --profile: no machine profile named \"%s\" (try --list-profiles)\n",
            line.profileName);
    }
    options.dosDirectory = line.dir;
    uint32_t hundredths = hostTimeOfDayHundredths();
    if (!line.clock.empty()) {
        auto parsed = vpc::parseTimeOfDay(line.clock);
        if (!parsed) {
            return refuse("dialtone: --clock: \"%s\" is not a time of day HH:MM:SS.hh\n",
                          line.clock);
        }
        hundredths = *parsed;
    }
    options.startTicks = vpc::ticksForTimeOfDay(hundredths);
    for (double k : line.keys_s) options.keys.push_back(vpc::fromSeconds(k));
    options.startAt = vpc::fromSeconds(line.startAt_s);
    options.timeLimit =
        line.timeLimit_s > 0 ? options.startAt + vpc::fromSeconds(line.timeLimit_s) : 0;
    options.soundBlaster = !line.noSoundBlaster;
    return {};
}

// The show to play: the built-in one, a pack file, or a show's folder (built now, or by the
// watch as it starts).
Refusal chooseShow(const app::CommandLine& line, pack::ShowPack& loaded,
                   const pack::ShowPack*& show) {
    if (line.watch && (line.packFile.empty() || !app::isShowSource(line.packFile))) {
        return refuse("dialtone: --watch: give the show's folder with --pack DIR\n");
    }
    if (line.watch && (line.headless || !line.renderFile.empty() || !line.wavFile.empty() ||
                       !line.framesDir.empty())) {
        return refuse(
            "dialtone: --watch plays in the window or the terminal, not with --headless, "
            "--render, --wav or --frames\n");
    }
    show = &assets::defaultPack();
    if (line.watch) {
        loaded.title = "dialtone: " + line.packFile;  // the window's title; the watch builds
        show = &loaded;
    } else if (!line.packFile.empty()) {
        if (auto error = app::loadPackSource(line.packFile, loaded, std::cerr)) {
            return refuse("dialtone: --pack: %s\n", *error);
        }
        show = &loaded;
    }
    return {};
}

// The files the run writes, opened only once every option and input has been checked, and
// finished (each whole, holding the run up to its end or its stop) after it.
struct RunFiles {
    std::optional<output::OutputFile> traceOut;
    std::unique_ptr<vpc::TraceFile> trace;
    std::unique_ptr<frontends::WavFileSink> wav;
    std::unique_ptr<frontends::PngFrameSink> frames;

    bool any() const { return traceOut || wav || frames; }

    // Throws output::OutputError (or what a sink throws) when a file cannot be made.
    void open(const app::CommandLine& line, frontends::RunOptions& options,
              frontends::FrameTee& frameTee, frontends::AudioTee& audioTee) {
        if (!line.traceFile.empty()) {
            traceOut.emplace(line.traceFile);
            trace = std::make_unique<vpc::TraceFile>(
                [this](std::string_view lines) { traceOut->write(lines); });
            options.trace = trace.get();
        }
        if (!line.wavFile.empty()) {
            wav = std::make_unique<frontends::WavFileSink>(line.wavFile);
            wav->startAt(options.startAt);
            audioTee.add(wav.get());
        }
        if (!line.framesDir.empty()) {
            frames = std::make_unique<frontends::PngFrameSink>(line.framesDir);
            frameTee.add(frames.get());
        }
        if (frames) {
            // The frames show the held exit screen; the WAV ends with the program, as without
            // them.
            options.holdStarts = [](vpc::Machine& m, vpc::Time, vpc::Time) {
                m.setAudioSink(nullptr);
            };
            options.hold = vpc::fromSeconds(line.hold_s);
        }
    }

    void finish() {
        if (trace) {
            trace->flush();
            traceOut->commit();
        }
        if (wav) wav->finish();
        if (frames) frames->finish();
    }
};

// The front end the command line asks for, before the show is chosen: one this program may not
// hold.
std::string_view requestedFrontEnd(const app::CommandLine& line, const app::DoorLine& door) {
    if (door.wantsDoor()) return "door";
    if (!line.renderFile.empty()) return "render";
    if (line.watch) return line.terminal ? "terminal" : "window";  // --watch needs a viewer
    if (line.headless) return "headless";
    return line.terminal ? "terminal" : "window";
}

// The front end of this run: the terminal when there is no display; refused when there is
// neither.
Refusal chooseFrontEnd(const app::CommandLine& line, const app::DoorLine& door,
                       const frontends::FrontEndKind*& kind) {
    kind = frontends::findFrontEnd(requestedFrontEnd(line, door));
    if (kind->name != "window" || kind->available()) return {};
    const frontends::FrontEndKind* terminal = frontends::findFrontEnd("terminal");
    if (!terminal || !terminal->available()) {
        return refuse(
            "dialtone: no display to open a window on; render instead: dialtone --render "
            "show.mp4 (or --headless, with --wav FILE or --frames DIR)\n");
    }
    kind = terminal;
    return {};
}

frontends::FrontEndRequest frontEndRequest(const app::CommandLine& line, const pack::ShowPack& show,
                                           vpc::Time startAt, int width, int height) {
    frontends::FrontEndRequest r;
    r.title = show.title;
    r.mute = line.mute;
    r.fullscreen = line.fullscreen;
    r.scale = line.scale;
    r.startAt = startAt;
    r.renderFile = line.renderFile;
    r.width = width;
    r.height = height;
    r.fps = line.fps;
    r.verbose = line.verbose;
    r.hold = vpc::fromSeconds(line.hold_s);
    return r;
}

// Runs the show (under --watch, again at every change) and finishes the files: an interrupted
// run finishes them too, each whole, holding the run up to the stop. Throws what a file or the
// watch throws.
frontends::ShowRunResult play(const app::CommandLine& line, const pack::ShowPack& show,
                              const frontends::RunOptions& options, frontends::FrontEnd& frontEnd,
                              RunFiles& files) {
    frontends::Viewer* viewer = frontEnd.viewer();
    const frontends::ShowRunResult run =
        line.watch && viewer ? app::playWatching(line.packFile, options, *viewer, std::cerr)
                             : frontends::runShowOnce(show, options);
    frontEnd.close();
    // A show the machine refused has run nothing: its files are dropped, not kept empty.
    if (run.result.end == vpc::RunResult::End::loadRefused) return run;
    files.finish();
    frontEnd.finish(run);
    return run;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "Ctrl+C";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// The run's exit status, with the line that explains it; the exit screen printed after a
// normal end, as it stands at the DOS prompt.
int endOfRun(const app::CommandLine& line, const frontends::RunOptions& options,
             const frontends::ShowRunResult& run, bool wroteFiles, bool exitScreenShown) {
    if (const int signal = output::stopSignal()) {
        std::fprintf(stderr, "dialtone: stopped by %s at %.2f s of the run%s\n", signalName(signal),
                     vpc::toSeconds(run.endTime),
                     wroteFiles ? "; the files hold the run up to there" : "");
        return output::exitStatusFor(signal);
    }
    if (options.startAt > run.endTime) {
        std::fprintf(stderr, "dialtone: --start-at: the run ended at %.2f s, before %g s\n",
                     vpc::toSeconds(run.endTime), line.startAt_s);
    }
    using End = vpc::RunResult::End;
    switch (run.result.end) {
        case End::loadRefused:
            return *refuse("dialtone: the show cannot be loaded: %s\n", run.result.message);
        case End::timeLimit:
            // A limit the user asked for ends a clip; the default one catches a show that
            // never ends.
            if (line.timeLimitGiven && line.timeLimit_s > 0) {
                std::fprintf(stderr, "dialtone: stopped at the time limit, %g s into the run\n",
                             vpc::toSeconds(run.endTime));
                return 0;
            }
            std::fprintf(stderr, "dialtone: the show had not ended after %g virtual seconds\n",
                         line.timeLimit_s);
            return 3;
        case End::poweredOff:
            return 0;
        case End::exited:
            break;
    }
    if (const auto notice = frontends::bankFileNotice(line.dir, run.bankRefusal)) {
        std::fprintf(stderr, "%s\n", output::printableMessage(*notice).c_str());
    }
    const int rows = run.videoMode == 0x03 ? run.cursorRow : 0;
    if (!exitScreenShown)
        std::fputs(frontends::textScreenAsAnsi(run.textScreen, rows).c_str(), stdout);
    return run.result.returnCode;
}

// The run, once the command line is parsed: checked whole before the front end and the files
// are made, then played.
int runShow(app::CommandLine& line, const app::DoorLine& door, char** argv) {
    int width = 1280, height = 960;
    if (Refusal r = checkRenderOptions(line, width, height)) return *r;
    if (auto problem = door.problem()) return *refuse("dialtone: %s\n", *problem);
    if (!frontends::findFrontEnd(requestedFrontEnd(line, door))) return app::runMediaProgram(argv);
    frontends::RunOptions options;
    if (Refusal r = machineOptions(line, options)) return *r;
    pack::ShowPack loaded;
    const pack::ShowPack* show = nullptr;
    if (Refusal r = chooseShow(line, loaded, show)) return *r;
    const frontends::FrontEndKind* kind = nullptr;
    if (Refusal r = chooseFrontEnd(line, door, kind)) return *r;
    // Every output is checked before any is made, so that a refused run leaves every file as
    // it was; none may replace the bank file the program will read.
    app::noteBankFileInput(line.dir);
    if (auto problem = app::checkOutputs({{"--trace", line.traceFile},
                                          {"--wav", line.wavFile},
                                          {"--render", line.renderFile},
                                          {"--frames", line.framesDir, true}})) {
        return *refuse("dialtone: %s\n", *problem);
    }
    output::installStopSignals();
    options.stop = output::stopFlag();
    if (door.serveTelnetPort >= 0) return app::serveTelnetDoors(door, *show, options);
    std::unique_ptr<frontends::FrontEnd> frontEnd;
    RunFiles files;
    frontends::FrameTee frameTee;
    frontends::AudioTee audioTee;
    try {
        // The front end first: when it cannot be had, no output has been made yet.
        auto request = frontEndRequest(line, *show, options.startAt, width, height);
        app::addDoorRequest(door, request);
        frontEnd = kind->make(request);
        files.open(line, options, frameTee, audioTee);
    } catch (const std::exception& e) {
        return *refuse("dialtone: %s\n", e.what());
    }
    frontEnd->attach(options, frameTee, audioTee);
    options.frameSink = frameTee.single();
    options.audioSink = audioTee.single();
    frontends::ShowRunResult run;
    try {
        run = play(line, *show, options, *frontEnd, files);
    } catch (const std::exception& e) {
        frontEnd->close();
        return *refuse("dialtone: %s\n", e.what());
    }
    return endOfRun(line, options, run, files.any() || frontEnd->writesFile(),
                    frontEnd->showsExitScreen());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{
        "dialtone plays a self-running BBS advertisement on a virtual PC of 1991: a VGA picture "
        "show, an FM song and speech, and a closing ANSI screen.\n\n"
        "Examples:\n"
        "  dialtone --headless                      run in virtual time, print the exit screen\n"
        "  dialtone --headless --trace run.jsonl --clock 12:00:00.30 --key 9.5\n"
        "  dialtone --list-profiles"};
    cli.set_version_flag(
        "--version", [] { return install::versionText("dialtone"); },
        "print the version and which parts this copy has");
    app::CommandLine line;
    app::addOptions(cli, line);
    app::DoorLine door;
    app::addDoorOptions(cli, door);
    const output::InputsOfThisRun inputs;  // no output of the run may replace one of them
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli.exit(e);  // --help, --version
        // One line, naming the option and what is wrong with it.
        return *refuse("dialtone: %s (see dialtone --help)\n", e.what());
    }
    line.timeLimitGiven = cli.count("--time-limit") > 0;
    if (line.listProfiles) {
        listProfiles();
        return output::finishStandardOutput("dialtone", 0);
    }
    // The exit screen is the run's output: lost on its way (a full disk), the run failed.
    return output::finishStandardOutput("dialtone", runShow(line, door, argv));
}
