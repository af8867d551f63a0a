// Whole runs of the default show. "virtual_seconds_per_second" is the real-time factor: seconds
// of the virtual PC's time per second of the host's. A live run needs it above 1 on every
// profile; a render is the faster the higher it is.
//   HeadlessShow/<profile>: the run alone, nothing listening (what --headless does).
//   HeadlessShowWav/<profile>: the same with the sound written to a WAV file in a temporary
//   folder (what --headless --wav does).
//   RenderMp4: the run rendered to an MP4 file at 1280x960, 60 frames a second, with the exit
//   screen held 3 s, in a temporary folder (what --render does by default); "frames_per_second"
//   counts the video's frames, "pictures_encoded" the changed pictures sent to the encoder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "assets/default_pack.h"
#include "frontends/render/render_sink.h"
#include "frontends/show_run.h"
#include "frontends/wav_file_sink.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/profile.h"

namespace {

namespace fs = std::filesystem;

frontends::RunOptions showOptions(const vpc::Profile* profile) {
    frontends::RunOptions options;
    options.profile = profile;
    options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
    options.timeLimit = vpc::fromSeconds(600);
    return options;
}

void headlessShow(benchmark::State& state, const vpc::Profile* profile) {
    double virtualSeconds = 0;
    for (auto _ : state) {
        const auto run = frontends::runShowOnce(assets::defaultPack(), showOptions(profile));
        if (run.result.end != vpc::RunResult::End::exited) {
            state.SkipWithError("the show did not end");
            return;
        }
        virtualSeconds += vpc::toSeconds(run.endTime);
    }
    state.counters["virtual_seconds_per_second"] =
        benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
    state.counters["show_seconds"] = virtualSeconds / double(state.iterations());
}

void headlessShowWav(benchmark::State& state, const vpc::Profile* profile) {
    const fs::path dir =
        fs::temp_directory_path() / ("dialtone-wav-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    double virtualSeconds = 0;
    for (auto _ : state) {
        frontends::WavFileSink wav((dir / "show.wav").string());
        frontends::RunOptions options = showOptions(profile);
        options.audioSink = &wav;
        const auto run = frontends::runShowOnce(assets::defaultPack(), options);
        if (run.result.end != vpc::RunResult::End::exited) {
            state.SkipWithError("the show did not end");
            break;
        }
        wav.finish();
        virtualSeconds += vpc::toSeconds(run.endTime);
    }
    fs::remove_all(dir);
    state.counters["virtual_seconds_per_second"] =
        benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}

void renderMp4(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("dialtone-render-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    frontends::RenderSettings settings;
    settings.path = (dir / "show.mp4").string();
    settings.encoder.width = 1280;
    settings.encoder.height = 960;
    settings.encoder.fps = 60;
    settings.progress = false;
    double virtualSeconds = 0;
    double frames = 0;
    double pictures = 0;
    for (auto _ : state) {
        frontends::RenderSink sink(settings);
        frontends::RunOptions options = showOptions(nullptr);
        options.frameSink = &sink;
        options.audioSink = &sink;
        options.hold = vpc::fromSeconds(3);  // as --render does by default
        options.holdStarts = [&sink](vpc::Machine&, vpc::Time from, vpc::Time until) {
            sink.fadeOut(from, until);
        };
        const auto run = frontends::runShowOnce(assets::defaultPack(), options);
        sink.finish(run.shownUntil);
        virtualSeconds += vpc::toSeconds(run.shownUntil);
        pictures += double(sink.picturesEncoded());
        // Output frame k stands at k / fps; the last one at or before the end.
        frames +=
            double(run.shownUntil * uint64_t(settings.encoder.fps) / vpc::kUnitsPerSecond + 1);
    }
    fs::remove_all(dir);
    state.counters["virtual_seconds_per_second"] =
        benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["pictures_encoded"] = pictures / double(state.iterations());
}

const bool kRegistered = [] {
    for (const vpc::Profile& p : vpc::profiles()) {
        benchmark::RegisterBenchmark(("HeadlessShow/" + p.name).c_str(), headlessShow, &p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("HeadlessShowWav/" + p.name).c_str(), headlessShowWav, &p)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("RenderMp4", renderMp4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace
