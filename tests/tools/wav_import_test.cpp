#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/sound_import.h"
#include "pack/voc.h"
#include "support/byte_writer.h"
#include "support/command_output.h"
#include "support/scratch_dir.h"

namespace packtool {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

using fixtures::put16;
using fixtures::put32;
void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
}

// A PCM WAV file; `sample(frame, channel)` gives a value in -1..1.
Bytes makeWav(uint16_t channels, uint16_t bits, uint32_t rate_hz, size_t frames,
              const std::function<double(size_t, int)>& sample) {
    Bytes data;
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = sample(i, c);
            if (bits == 8) {
                data.push_back(uint8_t(std::clamp(std::lround(v * 128 + 128), 0L, 255L)));
            } else {
                put16(data, uint16_t(int16_t(std::clamp(std::lround(v * 32768), -32768L, 32767L))));
            }
        }
    }
    Bytes b;
    b.reserve(64 + data.size());
    tag(b, "RIFF");
    put32(b, uint32_t(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    tag(b, "WAVE");
    tag(b, "LIST");  // a chunk the reader must step over
    put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});  // odd length, padded
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, rate_hz);
    put32(b, rate_hz * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    tag(b, "data");
    put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1) b.push_back(0);
    return b;
}

Bytes samplesOf(const Bytes& voc) {
    return Bytes(voc.begin() + 32, voc.end() - 1);
}

double sine(double freq_hz, double rate_hz, size_t i, double amp = 0.5) {
    return amp * std::sin(2 * std::numbers::pi * freq_hz * double(i) / rate_hz);
}

struct ResampleCase {
    uint16_t channels;
    uint16_t bits;
    uint32_t inRate_hz;
    size_t frames;
    uint32_t outRate_hz;
};

TEST(WavToVoc, ResamplesEveryLayoutToTheTimeConstantRate) {
    const ResampleCase cases[] = {
        {1, 8, 8000, 4000, 12048},    {1, 16, 44100, 20000, 15152}, {2, 8, 22050, 9000, 21739},
        {2, 16, 48000, 24000, 12048}, {1, 16, 7919, 3001, 15152},   {2, 16, 11025, 5513, 21739},
        {1, 8, 12048, 1000, 12048},   {1, 16, 96000, 48000, 8000},
    };
    for (const ResampleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "ch " + std::to_string(c.bits) + "-bit " +
                     std::to_string(c.inRate_hz) + " Hz -> " + std::to_string(c.outRate_hz));
        const Bytes wav = makeWav(c.channels, c.bits, c.inRate_hz, c.frames,
                                  [&](size_t i, int) { return sine(300, c.inRate_hz, i); });
        const Bytes voc = wavToVoc(wav, c.outRate_hz, "clip.wav");
        pack::VoiceFileInfo info;
        auto p = pack::checkVoiceFile(voc, 0, &info);
        EXPECT_FALSE(p) << (p ? p->message() : "");
        if (p) continue;
        const int divisor = int(std::lround(1e6 / c.outRate_hz));
        EXPECT_EQ(info.timeConstant, 256 - divisor);
        const double actualRate_hz = 1e6 / divisor;
        const double exact = c.frames * actualRate_hz / c.inRate_hz;
        EXPECT_LE(std::abs(double(info.sampleCount) - exact), 1.0);
        EXPECT_EQ(voc.size(), info.sampleCount + 33u);
    }
}

TEST(WavToVoc, KeepsTheWaveformThroughResampling) {
    // A 440 Hz tone at 44.1 kHz comes out as the same tone at 15,152 Hz, sample for sample.
    const double outRate_hz = 1e6 / 66;
    const Bytes wav =
        makeWav(1, 16, 44100, 44100 / 2, [](size_t i, int) { return sine(440, 44100, i, 0.6); });
    const Bytes out = samplesOf(wavToVoc(wav, 15152, "tone.wav"));
    ASSERT_GT(out.size(), 7000u);
    int worst = 0;
    for (size_t i = 200; i < out.size() - 200; ++i) {  // away from the edges of the filter
        const long want = std::lround(128 + 128 * sine(440, outRate_hz, i, 0.6));
        worst = std::max(worst, int(std::abs(long(out[i]) - want)));
    }
    EXPECT_LE(worst, 1);
}

struct LevelCase {
    const char* name;
    uint16_t channels;
    uint16_t bits;
    double left, right;
    int expected;  // the 8-bit unsigned value of a steady level
};

TEST(WavToVoc, MixesChannelsRoundsAndClips) {
    const LevelCase cases[] = {
        {"16-bit 10.7/128 rounds up", 1, 16, 10.7 / 128, 0, 128 + 11},
        {"16-bit -10.7/128 rounds down", 1, 16, -10.7 / 128, 0, 128 - 11},
        {"16-bit 10.3/128 rounds down", 1, 16, 10.3 / 128, 0, 128 + 10},
        {"stereo average", 2, 16, 0.5, 0.0, 128 + 32},
        {"stereo opposite cancels", 2, 16, 0.5, -0.5, 128},
        {"8-bit stereo average", 2, 8, 0.5, 0.25, 128 + 48},
        {"full scale clips at 255", 1, 16, 32767 / 32768.0, 0, 255},
        {"negative full scale is 0", 1, 16, -1.0, 0, 0},
        {"8-bit top", 1, 8, 127 / 128.0, 0, 255},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wav = makeWav(c.channels, c.bits, 22050, 4000,
                                  [&](size_t, int ch) { return ch == 0 ? c.left : c.right; });
        const Bytes out = samplesOf(wavToVoc(wav, 12048, "level.wav"));
        EXPECT_GT(out.size(), 1000u);
        if (out.size() <= 1000) continue;
        const auto wrong = std::find_if(out.begin() + 400, out.end() - 400,
                                        [&](uint8_t v) { return v != c.expected; });
        EXPECT_TRUE(wrong == out.end() - 400)
            << "sample " << (wrong - out.begin()) << " is " << int(*wrong);
    }
}

Bytes goodWav() {
    return makeWav(1, 16, 22050, 2000, [](size_t i, int) { return sine(500, 22050, i); });
}

// Offsets in goodWav(): LIST chunk at 12, "fmt " at 24 (body 32), "data" at 48 (body 56).
Bytes patched(size_t at, std::initializer_list<uint8_t> with) {
    Bytes b = goodWav();
    std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
    return b;
}

struct RefusedCase {
    const char* name;
    Bytes wav;
    uint32_t rate_hz;
    const char* words;
};

TEST(WavToVoc, RefusesWhatItCannotImportAndSaysWhy) {
    const Bytes g = goodWav();
    const RefusedCase cases[] = {
        {"empty", {}, 12048, "not a WAV"},
        {"not riff", patched(0, {'R', 'I', 'F', 'X'}), 12048, "not a WAV"},
        {"not wave", patched(8, {'A', 'V', 'I', ' '}), 12048, "not a WAV"},
        {"float samples", patched(32, {3, 0}), 12048, "not PCM"},
        {"24-bit", patched(46, {24}), 12048, "24-bit"},
        {"three channels", patched(34, {3}), 12048, "3 channels"},
        {"no channels", patched(34, {0}), 12048, "0 channels"},
        {"rate zero", patched(36, {0, 0, 0, 0}), 12048, "not usable"},
        {"block align", patched(44, {4}), 12048, "block alignment"},
        {"short format", patched(28, {14}), 12048, "shorter than 16"},
        {"chunk past end", patched(52, {0xFF, 0xFF, 0xFF, 0x7F}), 12048, "past the end"},
        {"no format", patched(24, {'f', 'm', 'x', ' '}), 12048, "before the format"},
        {"no data", patched(48, {'d', 'a', 't', 'x'}), 12048, "no sound data"},
        {"zero samples", patched(52, {1, 0, 0, 0}), 12048, "no samples"},
        {"cut inside data header", Bytes(g.begin(), g.begin() + 52), 12048, "no sound data"},
        {"rate too high", g, 30000, "cannot be stored at 30000 Hz"},
        {"rate too low", g, 3000, "cannot be stored at 3000 Hz"},
        {"rate zero asked", g, 0, "cannot be stored at 0 Hz"},
        {"too long for a block", makeWav(1, 8, 8000, 8000 * 5, [](size_t, int) { return 0.0; }),
         15152, "at most"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            wavToVoc(c.wav, c.rate_hz, "speech/hey.wav");
            ADD_FAILURE() << "accepted";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.file(), "speech/hey.wav");
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
        }
    }
}

TEST(WavToVoc, EveryCutOfAFileIsRefusedOrGivesAPlayableClip) {
    const Bytes g = makeWav(2, 16, 11025, 300, [](size_t i, int) { return sine(700, 11025, i); });
    for (size_t n = 0; n <= g.size(); ++n) {
        const Bytes cut(g.begin(), g.begin() + std::ptrdiff_t(n));
        try {
            const Bytes voc = wavToVoc(cut, 21739, "cut.wav");
            auto p = pack::checkVoiceFile(voc, 0, nullptr);
            EXPECT_FALSE(p) << n << ": " << (p ? p->message() : "");
        } catch (const ImportError&) {
        }
    }
}

// Runs a command and returns what it printed on standard output.
std::string run(const std::string& command, bool trim = true) {
    std::string out = testing_support::commandOutput(command);
    while (trim && !out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class WavFiles : public ScratchDir {};

TEST_F(WavFiles, ImportsAFileAndNamesItWhenItCannot) {
    const fs::path wav = write("call.wav", goodWav());
    EXPECT_EQ(importWavAsVoc(wav, 12048), wavToVoc(goodWav(), 12048, "x"));
    try {
        importWavAsVoc(dir_ / "missing.wav", 12048);
        ADD_FAILURE() << "accepted";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.file(), (dir_ / "missing.wav").string());
    }
}

struct ToolCase {
    uint32_t rate_hz;
    size_t frames;  // at 22,050 Hz
};

TEST_F(WavFiles, OtherToolsReadOurVoiceFileAtItsRateAndLength) {
    const bool sox = have("sox"), ffprobe = have("ffprobe");
    if (!sox && !ffprobe) GTEST_SKIP() << "neither sox nor ffprobe is installed";
    for (const ToolCase c :
         {ToolCase{12048, 9000}, ToolCase{21739, 9000}, ToolCase{15152, 33000}}) {
        SCOPED_TRACE(c.rate_hz);
        const Bytes voc = wavToVoc(
            makeWav(1, 16, 22050, c.frames, [](size_t i, int) { return sine(440, 22050, i); }),
            c.rate_hz, "x");
        pack::VoiceFileInfo info;
        const auto refused = pack::checkVoiceFile(voc, 0, &info);
        EXPECT_FALSE(refused);
        if (refused) continue;
        const std::string file = write("clip.voc", voc).string();
        if (sox) {
            EXPECT_EQ(run("sox --i -t '" + file + "'"), "voc");
            EXPECT_NEAR(std::stod(run("sox --i -r '" + file + "'")),
                        1e6 / (256 - info.timeConstant), 0.05);
            EXPECT_EQ(run("sox --i -c '" + file + "'"), "1");
            // Decoded to raw bytes, sox gives back exactly the stored samples.
            const std::string raw = run("sox '" + file + "' -t raw -e unsigned -b 8 -", false);
            EXPECT_EQ(Bytes(raw.begin(), raw.end()), samplesOf(voc));
        }
        if (ffprobe) {
            const std::string q = "ffprobe -v error -of default=nw=1:nk=1 ";
            EXPECT_EQ(run(q + "-show_entries format=format_name '" + file + "'"), "voc");
            const long rate = std::stol(run(q + "-show_entries stream=sample_rate '" + file + "'"));
            EXPECT_LE(std::abs(rate - long(info.rate_hz)), 1);
            EXPECT_EQ(run(q + "-show_entries stream=codec_name '" + file + "'"), "pcm_u8");
            const double seconds =
                std::stod(run(q + "-show_entries format=duration '" + file + "'"));
            EXPECT_NEAR(seconds, info.sampleCount / (1e6 / (256 - info.timeConstant)), 0.01);
        }
    }
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

struct ShippedClip {
    const char* file;
    uint32_t rate_hz;
    uint8_t timeConstant;
    double minSeconds, maxSeconds;
};

TEST(DefaultSpeech, ImportsAtItsRatesAndFitsOneBlock) {
    const ShippedClip clips[] = {
        {"call.wav", 12048, 173, 0.3, 0.5},
        {"hey_you.wav", 21739, 210, 0.5, 0.8},
        {"welcome.wav", 15152, 190, 2.2, 2.8},
    };
    Bytes block;
    std::vector<uint32_t> offsets;
    for (const ShippedClip& c : clips) {
        SCOPED_TRACE(c.file);
        const Bytes voc =
            importWavAsVoc(fs::path(DIALTONE_SOURCE_DIR) / "assets-src/speech" / c.file, c.rate_hz);
        offsets.push_back(uint32_t(block.size()));
        block.insert(block.end(), voc.begin(), voc.end());
        pack::VoiceFileInfo info;
        auto p = pack::checkVoiceFile(voc, 0, &info);
        EXPECT_FALSE(p) << (p ? p->message() : "");
        if (p) continue;
        EXPECT_EQ(info.timeConstant, c.timeConstant);
        const double seconds = info.sampleCount / (1e6 / (256 - c.timeConstant));
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        // Loud enough to be heard over the 8-bit noise, and never stuck at the rails.
        int lo = 255, hi = 0;
        for (uint8_t s : samplesOf(voc)) lo = std::min<int>(lo, s), hi = std::max<int>(hi, s);
        EXPECT_LT(lo, 64);
        EXPECT_GT(hi, 192);
    }
    block.insert(block.end(), 10, 0);
    EXPECT_LE(block.size(), 65536u);
    for (uint32_t offset : offsets) EXPECT_FALSE(pack::checkVoiceFile(block, offset, nullptr));
}

}  // namespace
}  // namespace packtool
