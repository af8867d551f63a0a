// What the front ends make of a run: the exit screen as ANSI text, the text mode as pixels,
// and files that come out the same, bit for bit, from the same options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/default_pack.h"
#include "frontends/display_image.h"
#include "frontends/pc_keys.h"
#include "frontends/png_frame_sink.h"
#include "frontends/render/render_sink.h"
#include "frontends/show_run.h"
#include "frontends/text_screen_print.h"
#include "frontends/vga_font.h"
#include "frontends/wav_file_sink.h"
#include "support/file_bytes.h"
#include "vpc/dos/time_of_day.h"

namespace {

namespace fs = std::filesystem;

using testing_support::slurp;

fs::path scratch(const std::string& name) {
    const fs::path p =
        fs::temp_directory_path() / ("dialtone-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(p);
    return p;
}

TEST(TextScreenPrint, ColoursAndCp437AsUtf8) {
    std::vector<uint8_t> cells(4000, 0);
    for (int i = 0; i < 2000; ++i) {
        cells[i * 2] = ' ';
        cells[i * 2 + 1] = 0x07;
    }
    cells[0] = 0xC9;  // ╔ in bright yellow on blue
    cells[1] = 0x1E;
    cells[2] = 'A';  // red on black, blinking
    cells[3] = 0x84;
    const std::string text = frontends::textScreenAsAnsi(cells, 2);
    EXPECT_EQ(text, "\x1b[0;1;33;44m\xe2\x95\x94\x1b[0;5;31;40mA\x1b[0m\n\n");
}

TEST(DisplayImage, TextCellsUseTheFontAndTheAttributeColours) {
    // A run's end leaves the exit screen in text mode; its first cell is drawn from the font.
    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(4320030);
    frontends::RgbImage image;
    options.afterRun = [&](vpc::Machine& m) {
        uint8_t* cells = m.memory().data() + vpc::kTextBase;
        cells[0] = 0xDB;  // full block: every pixel of the cell in the foreground
        cells[1] = 0x4E;  // yellow on red
        cells[2] = 0xC4;  // ─, a line character: the ninth column repeats the eighth
        cells[3] = 0x0F;
        cells[4] = 0xB1;  // ▒, outside the line characters: the ninth column is background
        cells[5] = 0x4E;
        frontends::renderDisplay(m, 1, image);
    };
    frontends::runShowOnce(assets::defaultPack(), options);
    ASSERT_EQ(image.width, 720);
    ASSERT_EQ(image.height, 400);
    auto px = [&](int x, int y) {
        const uint8_t* p = &image.rgb[(size_t(y) * 720 + x) * 3];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) EXPECT_EQ(px(x, y), (std::array<int, 3>{255, 255, 85}));
        EXPECT_EQ(px(18 + 8, y), (std::array<int, 3>{170, 0, 0}));
    }
    for (int y = 0; y < 16; ++y) {
        const bool line = (frontends::kVgaFont[0xC4][y] & 1) != 0;
        EXPECT_EQ(px(9 + 8, y), px(9 + 7, y)) << y;
        if (line) {
            EXPECT_EQ(px(9 + 8, y), (std::array<int, 3>{255, 255, 255}));
        }
    }
}

TEST(PcKeys, HostKeysBecomeBiosKeyWords) {
    EXPECT_EQ(frontends::biosKeyFor(44, ' ', false), 0x3920);        // Space
    EXPECT_EQ(frontends::biosKeyFor(4, 0, false), 0x1E61);           // a
    EXPECT_EQ(frontends::biosKeyFor(4, 0, true), 0x1E41);            // A
    EXPECT_EQ(frontends::biosKeyFor(40, 0, false), 0x1C0D);          // Enter
    EXPECT_EQ(frontends::biosKeyFor(41, 0, false), 0x011B);          // Escape
    EXPECT_EQ(frontends::biosKeyFor(58, 0, false), 0x3B00);          // F1
    EXPECT_FALSE(frontends::biosKeyFor(230, 0, false).has_value());  // right Alt alone
}

TEST(Outputs, TheSameOptionsGiveTheSameFramesAndSound) {
    auto produce = [](const std::string& tag) {
        const fs::path dir = scratch("frames-" + tag);
        const fs::path wav = scratch("sound-" + tag + ".wav");
        {
            frontends::WavFileSink sound(wav.string());
            frontends::PngFrameSink frames(dir);
            frontends::RunOptions options;
            options.startTicks = vpc::ticksForTimeOfDay(4320030);
            options.frameSink = &frames;
            options.audioSink = &sound;
            options.keys = {vpc::fromSeconds(3.5)};
            frontends::runShowOnce(assets::defaultPack(), options);
            sound.finish();
            frames.finish();
        }
        std::string all = slurp(wav);
        for (const auto& e : fs::directory_iterator(dir)) all += e.path().filename().string();
        all += slurp(dir / "frames.txt");
        all += slurp(dir / "frame_000002.png");
        fs::remove_all(dir);
        fs::remove(wav);
        return all;
    };
    const std::string a = produce("a");
    const std::string b = produce("b");
    EXPECT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == b) << "the two runs wrote different files";
}

// A render of a run cut short by a time limit, and of the whole show to its end.
class RenderLength : public ::testing::TestWithParam<double> {};

TEST_P(RenderLength, ARenderIsAnH264AndAacFileOfTheRunsLength) {
    if (std::system("ffprobe -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
    const double limit_s = GetParam();
    const fs::path mp4 = scratch("render-" + std::to_string(int(limit_s)) + ".mp4");
    constexpr int kFps = 30;
    frontends::ShowRunResult run;
    {
        frontends::RenderSettings settings;
        settings.path = mp4.string();
        settings.encoder.width = 320;
        settings.encoder.height = 240;
        settings.encoder.fps = kFps;
        settings.progress = false;
        frontends::RenderSink render(settings);
        frontends::RunOptions options;
        options.startTicks = vpc::ticksForTimeOfDay(4320030);
        options.frameSink = &render;
        options.audioSink = &render;
        options.timeLimit = vpc::fromSeconds(limit_s);
        run = frontends::runShowOnce(assets::defaultPack(), options);
        render.finish(run.endTime);
    }
    EXPECT_EQ(run.result.end,
              limit_s > 0 ? vpc::RunResult::End::timeLimit : vpc::RunResult::End::exited);
    const std::string cmd =
        "ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 " + mp4.string() +
        " > " + mp4.string() + ".txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream lines(slurp(mp4.string() + ".txt"));
    std::string line;
    std::vector<std::string> codecs;
    const double length_s = vpc::toSeconds(run.endTime);
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        codecs.push_back(line.substr(0, comma));
        const double duration_s = std::stod(line.substr(comma + 1));
        if (line.rfind("h264", 0) == 0) {
            // Every output frame at or before the end, and the frame after it when the last
            // picture came after the last of those (the exit screen, presented at the end).
            const double frames = length_s * kFps;
            EXPECT_GE(duration_s, (std::floor(frames) + 1) / kFps - 1e-6) << line;
            EXPECT_LE(duration_s, (std::ceil(frames) + 1) / kFps + 1e-6) << line;
        } else {
            // The sound within one frame, give or take one AAC frame of 1,024 samples at 48 kHz.
            EXPECT_NEAR(duration_s, length_s, 1.0 / kFps + 1024.0 / 48000) << line;
        }
    }
    EXPECT_EQ(codecs, (std::vector<std::string>{"h264", "aac"}));
    fs::remove(mp4);
    fs::remove(mp4.string() + ".txt");
}

// 3 s: cut short by the time limit; 0: no limit, the whole show.
INSTANTIATE_TEST_SUITE_P(Outputs, RenderLength, ::testing::Values(3.0, 0.0),
                         [](const ::testing::TestParamInfo<double>& p) {
                             return p.param > 0 ? std::string("CutShortAt3s")
                                                : std::string("WholeShow");
                         });

}  // namespace
