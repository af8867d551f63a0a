// The run-length decoders: every pixel of FrameBuffer (and of the rest of its 64 KiB segment)
// after drawing is compared with a plain per-pixel model of the picture at its position.
#include "gfx/rle_draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/data_segment.h"
#include "support/program_harness.h"
#include "support/test_pictures.h"

namespace {

using testing_support::ProgramHarness;
using testing_support::RleWriter;

struct Run {
    uint8_t code;
    uint8_t count;
};

// The colour of picture pixel (c, r) in a literal run, and of a repeat run starting at c.
uint8_t colourAt(int c, int r) {
    return uint8_t(2 + (c * 3 + r * 5) % 230);
}
// What FrameBuffer holds before drawing: a pattern, so that a pixel written to the wrong place
// or left where it should change shows; past the 64,000 bytes, a sentinel.
uint8_t backgroundAt(uint32_t offset) {
    return offset < 64000 ? uint8_t(0xF0 + offset % 7) : uint8_t(0x5A);
}

struct Picture {
    uint8_t width;
    uint8_t height;
    std::vector<Run> runs;  // every row has these runs
};

std::vector<uint8_t> encode(const Picture& p) {
    RleWriter w(p.width, p.height);
    for (int r = 0; r < p.height; ++r) {
        int c = 0;
        for (const Run& run : p.runs) {
            if (run.code == 0) w.transparent(run.count);
            if (run.code == 1) {
                std::vector<uint8_t> data;
                for (int i = 0; i < run.count; ++i) data.push_back(colourAt(c + i, r));
                w.literal(data);
            }
            if (run.code == 2) w.repeat(run.count, colourAt(c, r));
            c += run.count;
        }
    }
    return w.bytes();
}

// The segment after drawing p at (x, y), pixel by pixel; only screen pixels can change. A
// picture whose left edge is the last column is not drawn at all.
std::vector<uint8_t> expectedSegment(const Picture& p, int x, int y) {
    std::vector<uint8_t> seg(65536);
    for (uint32_t i = 0; i < seg.size(); ++i) seg[i] = backgroundAt(i);
    if (x >= 319) return seg;
    for (int r = 0; r < p.height; ++r) {
        int c = 0;
        for (const Run& run : p.runs) {
            for (int i = 0; i < run.count; ++i) {
                const int sx = x + c + i, sy = y + r;
                if (run.code == 0 || sx < 0 || sx > 319 || sy < 0 || sy > 199) continue;
                seg[sy * 320 + sx] = run.code == 1 ? colourAt(c + i, r) : colourAt(c, r);
            }
            c += run.count;
        }
    }
    return seg;
}

enum class Decoder { plain, clipped };

struct Drawn {
    std::vector<uint8_t> segment;
    vpc::Time took = 0;  // virtual time on the machine's clock
};

// Fills the frame-buffer segment with the background, draws `bytes` (one picture at offset 0 of
// a block) at (x, y) and returns the whole segment.
Drawn draw(const std::vector<uint8_t>& bytes, int x, int y, Decoder decoder) {
    ProgramHarness h;
    h.pack.blocks[assets::blockSprites] = bytes;
    Drawn out;
    h.run([&](vpc::Machine& m) {
        uint8_t* fb = m.memory().data() + uint32_t(show::ds().gfx.frameBufferSegment) * 16;
        for (uint32_t i = 0; i < 65536; ++i) fb[i] = backgroundAt(i);
        const gfx::ImageLocation image{assets::blockSprites, 0};
        const vpc::Time t0 = m.now();
        if (decoder == Decoder::plain) {
            gfx::drawImage(int16_t(x), int16_t(y), image);
        } else {
            gfx::drawImageClipped(int16_t(x), int16_t(y), image);
        }
        out.took = m.now() - t0;
        out.segment.assign(fb, fb + 65536);
    });
    return out;
}

// Index of the first differing byte, or -1.
int firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return int(i);
    }
    return -1;
}

std::string where(int offset) {
    if (offset < 0) return "none";
    return "offset " + std::to_string(offset) + " (x " + std::to_string(offset % 320) + ", y " +
           std::to_string(offset / 320) + ")";
}

// Runs of 160 columns with odd and even literal counts and repeat runs on both sides.
const std::vector<Run> kMixed160 = {{0, 10}, {1, 25}, {2, 30}, {1, 7}, {0, 3}, {2, 85}};

TEST(DrawImage, MatchesThePictureAtEveryEdgeCase) {
    struct Case {
        const char* name;
        Picture picture;
        int x, y;
        Decoder decoder;
    };
    const Case cases[] = {
        {"whole picture at (0, 0)", {160, 200, kMixed160}, 0, 0, Decoder::plain},
        {"right half at (160, 0)", {160, 200, kMixed160}, 160, 0, Decoder::plain},
        {"clipped decoder inside the screen", {160, 200, kMixed160}, 160, 0, Decoder::clipped},
        {"(0, -5): five rows parsed and dropped", {160, 200, kMixed160}, 0, -5, Decoder::plain},
        {"(0, -5) clipped", {160, 200, kMixed160}, 0, -5, Decoder::clipped},
        {"y = 199: first row only", {160, 200, kMixed160}, 0, 199, Decoder::plain},
        {"y = 199 clipped", {160, 200, kMixed160}, 100, 199, Decoder::clipped},
        {"y = 200: nothing", {160, 200, kMixed160}, 0, 200, Decoder::plain},
        {"y = 200 clipped: nothing", {160, 200, kMixed160}, 0, 200, Decoder::clipped},
        {"wholly above", {160, 20, kMixed160}, 0, -20, Decoder::plain},
        {"far above", {160, 20, kMixed160}, 0, -30, Decoder::plain},
        {"one row showing at the top", {160, 20, kMixed160}, 0, -19, Decoder::clipped},
        // A literal run over picture columns 30-35 straddles column 0 at x = -33.
        {"x = -33",
         {160, 200, {{0, 30}, {1, 6}, {2, 40}, {1, 33}, {0, 1}, {2, 50}}},
         -33,
         0,
         Decoder::clipped},
        // A run that begins at picture column 52 lands its first pixel on column 319.
        {"x = 267, literal at column 52",
         {160, 200, {{1, 20}, {2, 32}, {1, 5}, {2, 103}}},
         267,
         0,
         Decoder::clipped},
        {"x = 267, repeat at column 52",
         {160, 200, {{2, 20}, {1, 32}, {2, 5}, {1, 103}}},
         267,
         0,
         Decoder::clipped},
        {"x = 319: nothing", {160, 200, {{1, 1}, {2, 159}}}, 319, 0, Decoder::clipped},
        {"x = 161: the last column hidden", {160, 200, kMixed160}, 161, 0, Decoder::clipped},
        {"x = 160 + 1 with a literal at the end",
         {160, 200, {{2, 150}, {1, 10}}},
         161,
         0,
         Decoder::clipped},
        {"x = 318: two columns", {160, 200, {{1, 1}, {2, 159}}}, 318, 0, Decoder::clipped},
        {"x = 318, a literal of three", {160, 200, {{1, 3}, {2, 157}}}, 318, 0, Decoder::clipped},
        {"x + width = 0: nothing", {160, 200, kMixed160}, -160, 0, Decoder::clipped},
        {"x = -159: last column only", {160, 200, kMixed160}, -159, 0, Decoder::clipped},
        {"x = -1", {160, 200, kMixed160}, -1, 0, Decoder::clipped},
        {"right-clipped in mid-run", {160, 200, kMixed160}, 200, 0, Decoder::clipped},
        {"left-clipped in a repeat run", {160, 200, kMixed160}, -50, 0, Decoder::clipped},
        {"off the top and the right", {160, 200, kMixed160}, 171, -165, Decoder::clipped},
        {"off the top and the left", {160, 200, kMixed160}, -34, -165, Decoder::clipped},
        {"off the bottom and the left",
         {137, 130, {{2, 37}, {1, 99}, {0, 1}}},
         -30,
         83,
         Decoder::clipped},
        {"223 wide at (0, 0)", {223, 200, {{2, 200}, {1, 23}}}, 0, 0, Decoder::clipped},
        {"223 wide at (100, 0)", {223, 200, {{2, 200}, {1, 23}}}, 100, 0, Decoder::clipped},
        {"transparent runs keep what is drawn",
         {115, 129, {{0, 42}, {2, 4}, {1, 2}, {0, 67}}},
         220,
         80,
         Decoder::clipped},
        {"only transparent runs: nothing", {160, 200, {{0, 100}, {0, 60}}}, 0, 0, Decoder::plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn got = draw(encode(c.picture), c.x, c.y, c.decoder);
        const std::vector<uint8_t> want = expectedSegment(c.picture, c.x, c.y);
        EXPECT_EQ(where(firstDifference(got.segment, want)), "none");
    }
}

TEST(DrawImage, LeftClippedLiteralWritesOnlyItsVisibleBytes) {
    // Picture columns 30-35 are one literal run; at x = -33 only its last three bytes show.
    const Picture p{160, 1, {{0, 30}, {1, 6}, {0, 124}}};
    const Drawn got = draw(encode(p), -33, 0, Decoder::clipped);
    for (int sx = 0; sx < 320; ++sx) {
        const uint8_t want = sx < 3 ? colourAt(33 + sx, 0) : backgroundAt(uint32_t(sx));
        EXPECT_EQ(got.segment[sx], want) << "column " << sx;
    }
    // Nothing before the row either (the left-clipped destination starts in the row above).
    for (uint32_t i = 65536 - 33; i < 65536; ++i) EXPECT_EQ(got.segment[i], backgroundAt(i));
}

TEST(DrawImage, TheExampleRowSetsExactlyItsColumns) {
    RleWriter w(115, 1);
    w.raw({0x00, 0x2A, 0x02, 0x04, 0x15, 0x01, 0x02, 0x17, 0x15, 0x00, 0x43});
    for (Decoder d : {Decoder::plain, Decoder::clipped}) {
        const Drawn got = draw(w.bytes(), 0, 0, d);
        for (uint32_t i = 0; i < 65536; ++i) {
            uint8_t want = backgroundAt(i);
            if (i >= 42 && i <= 45) want = 0x15;
            if (i == 46) want = 0x17;
            if (i == 47) want = 0x15;
            ASSERT_EQ(got.segment[i], want) << where(int(i));
        }
    }
}

TEST(DrawImage, RowsBelowTheScreenAreNeitherDrawnNorRead) {
    // 130 rows at y = 80: rows 120-129 would fall below the screen. They are replaced by two
    // kinds of damage; if the decoder touched them the drawing would differ between the two
    // (in the segment past the screen, or in the machine time the extra reads cost).
    const Picture p{115, 130, {{2, 20}, {1, 33}, {0, 12}, {2, 50}}};
    std::vector<uint8_t> good = encode(p);
    // The encoded length of the first 120 rows: every row has the same layout.
    const size_t rowBytes = (good.size() - 2) / 130;
    good.resize(2 + 120 * rowBytes);
    std::vector<uint8_t> wide = good;   // rows of huge literals
    std::vector<uint8_t> zeros = good;  // runs of count 0 that never finish a row
    for (int r = 0; r < 10; ++r) {
        wide.insert(wide.end(), {1, 255});
        wide.insert(wide.end(), 255, 0xEE);
        zeros.insert(zeros.end(), 600, 0);
    }
    const std::vector<uint8_t> want = expectedSegment(p, 0, 80);
    const Drawn a = draw(good, 0, 80, Decoder::plain);
    const Drawn b = draw(wide, 0, 80, Decoder::plain);
    const Drawn c = draw(zeros, 0, 80, Decoder::clipped);
    const Drawn d = draw(good, 0, 80, Decoder::clipped);
    EXPECT_EQ(where(firstDifference(a.segment, want)), "none");
    EXPECT_EQ(where(firstDifference(b.segment, want)), "none");
    EXPECT_EQ(where(firstDifference(c.segment, want)), "none");
    EXPECT_EQ(a.took, b.took);
    EXPECT_EQ(c.took, d.took);
}

TEST(DrawImage, DamagedRowsStayInsideThePicture) {
    // A run passing the width, unknown run codes and counts of 0: the row ends at its width and
    // nothing is written outside the picture's columns; the next row starts where the runs end.
    RleWriter w(10, 3);
    w.raw({2, 4, 0x33, 0, 0, 1, 0, 2, 0, 0x34, 1, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9});  // 4 + 9 > 10
    w.raw({7, 10});                                                                // unknown code
    w.raw({2, 10, 0x35});
    const Drawn got = draw(w.bytes(), 300, 10, Decoder::plain);
    for (uint32_t i = 0; i < 65536; ++i) {
        const int sx = int(i % 320), sy = int(i / 320);
        uint8_t want = backgroundAt(i);
        if (sy == 10 && sx >= 300 && sx < 304) want = 0x33;
        if (sy == 10 && sx >= 304 && sx < 310) want = uint8_t(sx - 303);
        if (sy == 12 && sx >= 300 && sx < 310) want = 0x35;
        ASSERT_EQ(got.segment[i], want) << where(int(i));
    }
}

TEST(SkipImageRows, StepsOverEachKindOfRun) {
    const Picture p{160, 4, kMixed160};
    const std::vector<uint8_t> bytes = encode(p);
    const size_t rowBytes = (bytes.size() - 2) / 4;
    ProgramHarness h;
    h.pack.blocks[assets::blockSprites] = bytes;
    h.run([&](vpc::Machine&) {
        const pc::FarPtr start = show::blockPtr(assets::blockSprites, 2);
        for (uint16_t n = 0; n <= 4; ++n) {
            const pc::FarPtr after = gfx::skipImageRows(start, 160, n);
            EXPECT_EQ(after.offset, 2 + n * rowBytes) << n;
            EXPECT_EQ(after.segment, start.segment);
        }
    });
}

}  // namespace
