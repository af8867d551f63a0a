// dialtone_render_trial: renders the built-in show with x264 settings given on the command line,
// for choosing the render's settings (bench/render_quality.sh compares them).
//   dialtone_render_trial OUT.mp4|OUT.mkv [--preset P] [--tune T|none] [--qp N] [--threads N]
//                         [--x264 key=value:...]
//                         [--lossless] [--size WxH] [--fps N] [--hold SECONDS] [--no-simd]
// Prints the wall time of the render in seconds on standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavutil/cpu.h>
}

#include "assets/default_pack.h"
#include "frontends/render/render_sink.h"
#include "frontends/show_run.h"
#include "vpc/dos/time_of_day.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.mp4 [options]\n", argv[0]);
        return 2;
    }
    frontends::RenderSettings settings;
    settings.path = argv[1];
    settings.progress = false;
    double hold_s = 3;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--preset") {
            settings.encoder.preset = v;
        } else if (a == "--tune") {
            settings.encoder.tune = std::string(v) == "none" ? "" : v;
        } else if (a == "--qp") {
            settings.encoder.qp = std::atoi(v);
        } else if (a == "--x264") {
            settings.encoder.x264Params = v;
        } else if (a == "--threads") {
            settings.encoder.threads = std::atoi(v);
        } else if (a == "--fps") {
            settings.encoder.fps = std::atoi(v);
        } else if (a == "--hold") {
            hold_s = std::atof(v);
        } else if (a == "--size") {
            if (auto problem = frontends::parseRenderSize(v, settings.encoder.width,
                                                          settings.encoder.height)) {
                std::fprintf(stderr, "%s\n", problem->c_str());
                return 2;
            }
        } else if (a == "--no-simd") {
            // FFmpeg's and x264's plain C code only: the file must not change (machine to
            // machine, whatever the processor offers).
            av_force_cpu_flags(0);
            settings.encoder.x264Params += ":no-asm=1";
            continue;
        } else if (a == "--lossless") {
            settings.encoder.lossless = true;
            continue;
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
        ++i;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        frontends::RenderSink sink(settings);
        frontends::RunOptions options;
        options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
        options.timeLimit = vpc::fromSeconds(600);
        options.frameSink = &sink;
        options.audioSink = &sink;
        options.hold = vpc::fromSeconds(hold_s);
        options.holdStarts = [&sink](vpc::Machine&, vpc::Time from, vpc::Time until) {
            sink.fadeOut(from, until);
        };
        const auto run = frontends::runShowOnce(assets::defaultPack(), options);
        sink.finish(run.shownUntil);
        const double wall_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("%.3f\n", wall_s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
