// `--start-at SECONDS` names a moment of the run: from there on the frames and the sound are
// those of a whole run, bit for bit, and a render from there is a clip of the asked length.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "app/app_run.h"
#include "support/scratch_dir.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

struct Frame {
    uint64_t displayFrame = 0;
    uint64_t t_us = 0;
    std::string png;  // the file's bytes
};

// The frames a --frames run wrote, in order.
std::vector<Frame> framesOf(const fs::path& dir) {
    std::vector<Frame> frames;
    std::istringstream list(slurp(dir / "frames.txt"));
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        Frame f;
        fields >> name >> f.displayFrame >> f.t_us;
        f.png = slurp(dir / name);
        frames.push_back(std::move(f));
    }
    return frames;
}

std::string samplesOf(const fs::path& wav) {
    const std::string bytes = slurp(wav);
    return bytes.size() > 44 ? bytes.substr(44) : std::string();
}

class StartAt : public ScratchDir {};

TEST_F(StartAt, FromFiveMomentsThePicturesAndTheSoundAreThoseOfTheWholeRun) {
    const std::string common = kDialtone + " --headless --clock 12:00:00.30";
    ASSERT_EQ(run(common + " --frames " + quote(dir_ / "whole") + " --wav " +
                  quote(dir_ / "whole.wav") + " >/dev/null"),
              0);
    const std::vector<Frame> whole = framesOf(dir_ / "whole");
    const std::string wholeSound = samplesOf(dir_ / "whole.wav");
    ASSERT_GT(whole.size(), 100u);

    struct Moment {
        const char* what;
        double seconds;
    };
    const Moment moments[] = {{"the start-up pause", 0.9},
                              {"the talking head", 3.05},
                              {"the owl's swoop", 8.6},
                              {"the closing scene", 12.0},
                              {"the fade to black", 15.8}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.what);
        const std::string tag = std::to_string(int(m.seconds * 100));
        const fs::path frames = dir_ / ("from-" + tag);
        const fs::path wav = dir_ / ("from-" + tag + ".wav");
        ASSERT_EQ(run(common + " --start-at " + std::to_string(m.seconds) + " --frames " +
                      quote(frames) + " --wav " + quote(wav) + " >/dev/null"),
                  0);
        const std::vector<Frame> part = framesOf(frames);
        ASSERT_FALSE(part.empty());

        // The first picture is the one on display at the moment: the whole run's last frame
        // that began by then.
        const uint64_t at_us = uint64_t(std::llround(m.seconds * 1e6));
        EXPECT_LE(part[0].t_us, at_us);
        const Frame* shown = nullptr;
        for (const Frame& f : whole) {
            if (f.displayFrame <= part[0].displayFrame) shown = &f;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(part[0].png == shown->png) << "the picture at the start differs";

        // Every later frame is the whole run's, at the same display frame and time.
        std::vector<const Frame*> after;
        for (const Frame& f : whole) {
            if (f.displayFrame > part[0].displayFrame) after.push_back(&f);
        }
        ASSERT_EQ(part.size() - 1, after.size());
        for (size_t i = 1; i < part.size(); ++i) {
            EXPECT_EQ(part[i].displayFrame, after[i - 1]->displayFrame) << "frame " << i;
            EXPECT_EQ(part[i].t_us, after[i - 1]->t_us) << "frame " << i;
            EXPECT_TRUE(part[i].png == after[i - 1]->png) << "frame " << i;
        }

        // The sound from the first 48 kHz sample at or after the moment on.
        const size_t first = size_t(std::ceil(m.seconds * 48000 - 1e-6));
        const std::string sound = samplesOf(wav);
        ASSERT_GT(sound.size(), 48000u / 10);
        EXPECT_EQ(sound.size(), wholeSound.size() - first * 2);
        EXPECT_TRUE(sound == wholeSound.substr(first * 2)) << "the sound differs";
    }
}

// The length in seconds of each stream of a video file, as ffprobe reads it.
std::map<std::string, std::string> streams(const fs::path& video, const fs::path& out) {
    run("ffprobe -v error -show_entries stream=codec_type,duration -of "
        "csv=p=0 " +
        quote(video) + " >" + quote(out));
    std::map<std::string, std::string> found;
    std::istringstream lines(slurp(out));
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma != std::string::npos) found[line.substr(0, comma)] = line.substr(comma + 1);
    }
    return found;
}

TEST_F(StartAt, ARenderFromAMomentWithATimeLimitIsAClipOfThatLength) {
    if (run("command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffprobe";
    // On the 386SX-16 the closing scene runs from about 12 s to 26 s.
    ASSERT_EQ(
        run(kDialtone + " --profile 386sx-16 --clock 12:00:00.30 --fps 10 --render " +
            quote(dir_ / "clip.mp4") + " --start-at 12 --time-limit 6 2>" + quote(dir_ / "err")),
        0)
        << slurp(dir_ / "err");
    const auto found = streams(dir_ / "clip.mp4", dir_ / "probe");
    ASSERT_TRUE(found.count("video"));
    ASSERT_TRUE(found.count("audio"));
    // 6 s at 10 frames a second (only the pictures that change are in the file, each lasting
    // until the next), the sound within an AAC frame of 1,024 samples at 48 kHz.
    EXPECT_NEAR(std::stod(found.at("video")), 6.0, 0.1 + 1e-6);
    EXPECT_NEAR(std::stod(found.at("audio")), 6.0, 1024.0 / 48000 + 1e-6);
}

}  // namespace
