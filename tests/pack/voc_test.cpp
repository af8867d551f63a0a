/*
 * Tests the writing, checking and WAV conversion of voice files, the block-based sound clips that
 * several of these tests pack into one larger buffer. A small builder assembles clips block by
 * block, so a test can combine legal blocks freely or break a chosen one. A table of broken clips
 * goes through both the checker and the converter, which must refuse them and leave their outputs
 * untouched. Positions in results count from the start of the buffer, not of the clip.
 */
#include "pack/voc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace pack {
namespace {

using Bytes = std::vector<uint8_t>;

// A voice file put together block by block, so that a test can break any part of it.
struct VoiceBuilder {
    Bytes bytes;

    // Writes the 26-byte header: 19 signature characters, the 0x1A byte and three little-endian
    // words, namely header size 26, version 0x010A and check word 0x1129. The check word is the
    // inverted version plus 0x1234: 0xFEF5 + 0x1234 = 0x11129, cut to 16 bits.
    VoiceBuilder() {
        const char* sig = "Creative Voice File";
        bytes.assign(sig, sig + 19);
        bytes.insert(bytes.end(), {0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11});
    }
    // Appends the type, a three-byte little-endian length and the body. The length is taken from
    // the body, so a wrong one has to be patched in afterwards. Returning the builder lets calls
    // be chained.
    VoiceBuilder& block(uint8_t type, const Bytes& body) {
        bytes.push_back(type);
        const auto n = static_cast<uint32_t>(body.size());
        bytes.insert(bytes.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)});
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    // Samples follow i * 7 modulo 256. With samples = 0 the body still has its two leading bytes,
    // which gives a well-formed block without sound.
    VoiceBuilder& sound(uint8_t tc, size_t samples, uint8_t pack = 0) {
        Bytes body{tc, pack};
        for (size_t i = 0; i < samples; ++i) body.push_back(uint8_t(i * 7));
        return block(1, body);
    }
    VoiceBuilder& end() {
        // The terminator is a lone type byte 0, with no length after it.
        bytes.push_back(0);
        return *this;
    }
};

TEST(VoiceRate, FollowsTheTimeConstantToTheNearestHertz) {
    // 1,000,000 / (256 - tc): 12,048.19, 21,739.13, 15,151.52, 3,906.25 and 1,000,000.
    EXPECT_EQ(voiceRate_hz(173), 12048u);
    EXPECT_EQ(voiceRate_hz(210), 21739u);
    // 15,151.52 goes up to 15,152, which tells rounding from cutting off the fraction.
    EXPECT_EQ(voiceRate_hz(190), 15152u);
    EXPECT_EQ(voiceRate_hz(0), 3906u);
    EXPECT_EQ(voiceRate_hz(255), 1000000u);
}

TEST(MakeVoiceFile, WritesHeaderOneSoundBlockAndTerminator) {
    const Bytes samples{0x80, 0x00, 0xFF, 0x7F, 0x81};
    const Bytes voc = makeVoiceFile(samples, 190);
    ASSERT_EQ(voc.size(), 26u + 4 + 2 + samples.size() + 1);
    EXPECT_EQ(std::memcmp(voc.data(), "Creative Voice File\x1A", 20), 0);
    EXPECT_EQ(voc[20] | voc[21] << 8, 26);
    EXPECT_EQ(voc[22] | voc[23] << 8, 0x010A);
    EXPECT_EQ(voc[24] | voc[25] << 8, 0x1129);
    EXPECT_EQ(voc[26], 1);  // sound data
    // The block length counts the time constant and the pack byte along with the samples: 5 + 2 =
    // 7.
    EXPECT_EQ(voc[27] | voc[28] << 8 | voc[29] << 16, int(samples.size() + 2));
    EXPECT_EQ(voc[30], 190);  // time constant
    EXPECT_EQ(voc[31], 0);    // 8-bit unsigned
    EXPECT_EQ(Bytes(voc.begin() + 32, voc.end() - 1), samples);
    EXPECT_EQ(voc.back(), 0);
}

TEST(CheckVoiceFile, FindsEachOfThreeClipsBackToBack) {
    const uint8_t tcs[] = {173, 210, 190};
    const size_t counts[] = {5147, 9133, 331};
    Bytes block;
    uint32_t offsets[3];
    for (int i = 0; i < 3; ++i) {
        offsets[i] = static_cast<uint32_t>(block.size());
        const Bytes clip = makeVoiceFile(Bytes(counts[i], 0x80), tcs[i]);
        block.insert(block.end(), clip.begin(), clip.end());
    }
    // Zeros after the last clip must not be counted as part of it.
    block.insert(block.end(), 10, 0);
    for (int i = 0; i < 3; ++i) {
        VoiceFileInfo info;
        SCOPED_TRACE(i);
        auto p = checkVoiceFile(block, offsets[i], &info);
        EXPECT_FALSE(p) << (p ? p->message() : "");
        // 33 bytes are overhead: 26 header, 4 block head, 2 for time constant and pack byte, 1
        // terminator. The first clip is therefore 5147 + 33 = 5180 bytes long, and the second
        // starts at 5180.
        EXPECT_EQ(info.fileBytes, counts[i] + 33);
        EXPECT_EQ(info.sampleCount, counts[i]);
        EXPECT_EQ(info.timeConstant, tcs[i]);
        EXPECT_EQ(info.rate_hz, voiceRate_hz(tcs[i]));
        EXPECT_EQ(info.firstBlock, offsets[i] + 26);
        // The terminator is the byte just before the next clip.
        EXPECT_EQ(block[offsets[i] + info.fileBytes - 1], 0);
        if (i < 2) {
            EXPECT_EQ(offsets[i] + info.fileBytes, offsets[i + 1]);
        }
    }
}

TEST(CheckVoiceFile, WalksEveryBlockTypeAndCountsTheStoredSamples) {
    VoiceBuilder v;
    v.block(5, {'h', 'i', 0})          // text
        .block(8, {0x00, 0xBE, 0, 0})  // extended: tc 0xBE for the next block
        .sound(0x10, 100, 4)           // its own tc and pack byte are overridden
        .block(2, Bytes(50, 0x80))     // continued
        .block(3, {0x0F, 0x00, 0xBE})  // 16 samples of silence
        .block(4, {1, 0})              // marker
        .block(6, {2, 0})              // repeat twice more
        .block(9, {0x40, 0x1F, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3})  // 8,000 Hz, 3 samples
        .block(7, {})
        .end();
    VoiceFileInfo info;
    auto p = checkVoiceFile(v.bytes, 0, &info);
    ASSERT_FALSE(p) << p->message();
    // 100 + 50 + 3 = 153. The 16 samples of silence are not stored and do not count, and the
    // repeated blocks count once.
    EXPECT_EQ(info.sampleCount, 153u);
    // Comes from the extended block and not from the 0x10 of the sound block after it; the 8,000
    // Hz block later on does not replace it either.
    EXPECT_EQ(info.timeConstant, 0xBE);
    EXPECT_EQ(info.rate_hz, voiceRate_hz(0xBE));
    EXPECT_EQ(info.fileBytes, v.bytes.size());
}

struct BrokenCase {
    const char* name;
    Bytes bytes;
    uint32_t offset;     // where the clip starts
    uint32_t problemAt;  // where the problem is reported
    const char* words;   // part of the rule
};

// Works on its own copy, so the caller's clip stays intact. It overwrites without growing, so the
// new bytes must fit between at and the end.
Bytes patched(Bytes b, size_t at, std::initializer_list<uint8_t> with) {
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

// The result is 37 bytes: block type at 26, length at 27 to 29, time constant at 30, pack byte at
// 31, samples at 32 to 35 and terminator at 36. The expected positions in brokenCases() rest on
// this layout.
Bytes good() {
    return VoiceBuilder().sound(190, 4).end().bytes;
}

std::vector<BrokenCase> brokenCases() {
    // Each case breaks one thing. For "length past end" the length goes from 6 to 8, so the block
    // would end at 30 + 8 = 38 in a clip of 37 bytes, and its start at 26 is reported. In "open
    // repeat" the 6-byte repeat block and the 10-byte sound block put the terminator, where the
    // missing end is noticed, at 26 + 6 + 10 = 42.
    const Bytes g = good();
    return {
        {"signature", patched(g, 0, {'c'}), 0, 0, "Creative Voice File"},
        {"eof byte", patched(g, 19, {0x00}), 0, 0, "0x1A"},
        {"header size", patched(g, 20, {27}), 0, 20, "header size is 27"},
        {"check word", patched(g, 24, {0x28}), 0, 24, "check word"},
        {"no terminator", Bytes(g.begin(), g.end() - 1), 0, uint32_t(g.size() - 1), "terminator"},
        {"length past end", patched(g, 27, {0x08}), 0, 26, "runs past the end"},
        {"length head cut", Bytes(g.begin(), g.begin() + 28), 0, 26, "length runs past"},
        {"unknown type", patched(g, 26, {10}), 0, 26, "unknown block type 10"},
        {"packed samples", VoiceBuilder().sound(190, 4, 1).end().bytes, 0, 31, "pack byte 1"},
        {"rate too high", VoiceBuilder().sound(213, 4).end().bytes, 0, 30, "23256 Hz"},
        {"no samples", VoiceBuilder().sound(190, 0).end().bytes, 0, 32, "no samples"},
        {"only silence", VoiceBuilder().block(3, {9, 0, 190}).end().bytes, 0, 33, "no samples"},
        {"short sound", VoiceBuilder().block(1, {190}).end().bytes, 0, 26, "shorter than 2"},
        {"endless repeat",
         VoiceBuilder().block(6, {0xFF, 0xFF}).sound(190, 4).block(7, {}).end().bytes, 0, 26,
         "never end"},
        {"nested repeat",
         VoiceBuilder().block(6, {1, 0}).block(6, {1, 0}).sound(190, 4).end().bytes, 0, 32,
         "nested"},
        {"stray end repeat", VoiceBuilder().sound(190, 4).block(7, {}).end().bytes, 0, 36,
         "without a repeat"},
        {"open repeat", VoiceBuilder().block(6, {1, 0}).sound(190, 4).end().bytes, 0, 42,
         "never closed"},
        {"continued first", VoiceBuilder().block(2, {1, 2}).sound(190, 4).end().bytes, 0, 26,
         "before any sound"},
        {"extended then end", VoiceBuilder().sound(190, 4).block(8, {0, 0xBE, 0, 0}).end().bytes, 0,
         44, "not followed by sound"},
        {"extended stereo", VoiceBuilder().block(8, {0, 0xBE, 0, 1}).sound(190, 4).end().bytes, 0,
         33, "stereo"},
        {"new format 16-bit",
         VoiceBuilder().block(9, {0x40, 0x1F, 0, 0, 16, 1, 4, 0, 0, 0, 0, 0, 1, 2}).end().bytes, 0,
         34, "8-bit unsigned mono"},
        {"silence size", VoiceBuilder().sound(190, 4).block(3, {1, 0}).end().bytes, 0, 36,
         "silence block"},
        {"marker size", VoiceBuilder().sound(190, 4).block(4, {1}).end().bytes, 0, 36,
         "marker block"},
        {"header cut by block end", Bytes(g.begin(), g.begin() + 25), 0, 0, "does not fit"},
        {"offset beyond block", g, 100, 100, "does not fit"},
        {"second clip broken",
         [&] {
             // A good clip followed by one with a damaged check word. The check starts at 37, so
             // the problem is expected at 37 + 24 = 61.
             Bytes two = g;
             Bytes bad = patched(g, 24, {0});
             two.insert(two.end(), bad.begin(), bad.end());
             return two;
         }(),
         uint32_t(g.size()), uint32_t(g.size() + 24), "check word"},
    };
}

TEST(CheckVoiceFile, RefusesWhatTheDriverCannotPlay) {
    for (const BrokenCase& c : brokenCases()) {
        SCOPED_TRACE(c.name);
        VoiceFileInfo info;
        // A marker value, so that a write to info before the failure would show.
        info.sampleCount = 12345;
        auto p = checkVoiceFile(c.bytes, c.offset, &info);
        EXPECT_TRUE(p);
        // Avoids dereferencing an empty result, since EXPECT_TRUE does not end the test.
        if (!p) continue;
        EXPECT_EQ(p->offset, c.problemAt) << p->message();
        EXPECT_NE(p->rule.find(c.words), std::string::npos) << p->message();
        EXPECT_EQ(info.sampleCount, 12345u) << "info is left alone on failure";
        // The converter gets the same clip and must refuse it too, with its one-byte output
        // unchanged.
        std::vector<uint8_t> wav{1};
        EXPECT_TRUE(vocToWav(c.bytes, c.offset, wav));
        EXPECT_EQ(wav, Bytes{1});
    }
}

TEST(CheckVoiceFile, AcceptsTheHighestPlayableRate) {
    // tc 212 gives 22,727 Hz, the last below the card's limit; tc 213 (23,256 Hz) is refused.
    auto p = checkVoiceFile(VoiceBuilder().sound(212, 4).end().bytes, 0, nullptr);
    EXPECT_FALSE(p) << p->message();
}

uint32_t le32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned before the shift, because 0x80 or more shifted left by
    // 24 does not fit a signed int. The caller must make sure that four bytes exist from at.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(VocToWav, WritesTheSamplesAsEightBitMonoAtTheClipRate) {
    Bytes block(7, 0xEE);  // the clip need not start at 0
    const Bytes samples{0, 1, 2, 0x80, 0xFE, 0xFF, 9};
    const Bytes clip = makeVoiceFile(samples, 173);
    block.insert(block.end(), clip.begin(), clip.end());
    Bytes wav;
    auto p = vocToWav(block, 7, wav);
    ASSERT_FALSE(p) << p->message();
    ASSERT_EQ(wav.size(), 44u + samples.size() + 1);  // odd data is padded to even
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes but includes the padding byte: 52 - 8 = 44.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(wav[20] | wav[21] << 8, 1);  // PCM
    EXPECT_EQ(wav[22] | wav[23] << 8, 1);  // mono
    EXPECT_EQ(le32(wav, 24), 12048u);
    EXPECT_EQ(wav[34] | wav[35] << 8, 8);  // bits
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    // Unlike the RIFF size, the data size leaves out the padding and stays at 7.
    EXPECT_EQ(le32(wav, 40), samples.size());
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.begin() + 44 + 7), samples);
}

TEST(VocToWav, ExpandsSilenceBetweenSoundBlocks) {
    VoiceBuilder v;
    // The silence length is stored as one less than the count, so 2 stands for three samples. They
    // come out as 0x80, the midpoint of unsigned 8-bit sound.
    v.block(1, {190, 0, 10, 11}).block(3, {2, 0, 190}).block(2, {12}).end();
    Bytes wav;
    auto p = vocToWav(v.bytes, 0, wav);
    ASSERT_FALSE(p) << p->message();
    // 2 + 3 + 1 = 6 samples. The count is even, so there is no padding and the comparison below
    // can run to the end of wav.
    EXPECT_EQ(le32(wav, 40), 6u);
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), (Bytes{10, 11, 0x80, 0x80, 0x80, 12}));
}

}  // namespace
}  // namespace pack
