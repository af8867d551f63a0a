/*
 * Checks a run-length picture format from both ends: the encoder's exact bytes and minimal size,
 * and how the decoder and the measurer treat sound and malformed input. Short rows are written as
 * text, turned into parallel index and opacity arrays, and encoded alone or inside a picture. An
 * exhaustive search is the yardstick for the encoder's size, and round trips show that nothing is
 * lost. As the expected bytes show, a picture is a width byte, a height byte and then runs row by
 * row: code 0 is transparent, 1 literal, 2 repeat, each followed by a count byte.
 */
#include "pack/rle_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace pack {
namespace {

// A row written as text: '.' transparent, 'a'.. 'z' palette indices 0..25.
struct Row {
    // Transparent pixels hold 0 here, the same value as 'a', so this array means nothing without
    // opaque beside it.
    std::vector<uint8_t> index;
    std::vector<uint8_t> opaque;
};
Row row(const std::string& text) {
    Row r;
    for (char c : text) {
        r.opaque.push_back(c != '.');
        r.index.push_back(c == '.' ? 0 : static_cast<uint8_t>(c - 'a'));
    }
    return r;
}

// Returns the runs alone, without width and height bytes, so a caller that wants to decode them
// has to put those two in front.
std::vector<uint8_t> encodeRow(const Row& r) {
    std::vector<uint8_t> out;
    encodeRleRow(r.index.data(), r.opaque.data(), static_cast<int>(r.index.size()), out);
    return out;
}

// The fewest bytes over every valid parse of the row, found by plain exhaustive recursion.
uint32_t bruteForceBytes(const Row& r, size_t i) {
    if (i == r.index.size()) return 0;
    // This start value does not outlive the loop: a single pixel is either transparent or opaque,
    // so k = 1 always yields a finite cost.
    uint32_t best = UINT32_MAX;
    // A count is one byte, which caps k at 255. Nothing is memoised, so the work grows
    // exponentially with the width; the test below stops at seven pixels.
    for (size_t k = 1; i + k <= r.index.size() && k <= 255; ++k) {
        bool all_transparent = true, all_opaque = true, all_same = true;
        for (size_t j = i; j < i + k; ++j) {
            all_transparent = all_transparent && !r.opaque[j];
            all_opaque = all_opaque && r.opaque[j];
            all_same = all_same && r.index[j] == r.index[i];
        }
        // Once a span mixes transparent and drawn pixels, each longer span from i does too, so no
        // larger k can form a run.
        if (!all_transparent && !all_opaque) break;
        const uint32_t rest = bruteForceBytes(r, i + k);
        // Code and count cost 2 bytes; a literal adds k data bytes and a repeat adds one colour
        // byte. For "aab" one literal costs 2 + 3 = 5, while a repeat of two plus a literal of one
        // costs 3 + 3 = 6, so the result is 5.
        if (all_transparent) best = std::min(best, 2 + rest);
        if (all_opaque) best = std::min(best, static_cast<uint32_t>(2 + k) + rest);
        if (all_opaque && all_same) best = std::min(best, 3 + rest);
    }
    return best;
}

// The width comes from the first row, so there must be at least one row and no later row may be
// shorter, or the copy would read past its end.
Bitmap bitmapFromRows(const std::vector<std::string>& rows) {
    Bitmap b(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.height; ++y) {
        Row r = row(rows[y]);
        for (int x = 0; x < b.width; ++x) {
            b.index[b.at(x, y)] = r.index[x];
            b.opaque[b.at(x, y)] = r.opaque[x];
        }
    }
    return b;
}

TEST(RleImage, DecodesTheDocumentedExampleRow) {
    // 42 transparent, 4 x 0x15, the pixels 0x17 0x15, 67 transparent: 115 pixels.
    std::vector<uint8_t> bytes = {115, 1, 0, 0x2A, 2, 4, 0x15, 1, 2, 0x17, 0x15, 0, 0x43};
    Bitmap b;
    ASSERT_FALSE(decodeRleImage(bytes, 0, "example", b));
    ASSERT_EQ(b.width, 115);
    ASSERT_EQ(b.height, 1);
    for (int x = 0; x < 115; ++x) {
        // 42 + 4 + 2 = 48, so the drawn pixels are 42 to 47. The literal run covers the last two,
        // which puts 0x17 at 46 and 0x15 at 47.
        const bool drawn = x >= 42 && x <= 47;
        EXPECT_EQ(b.opaque[x], drawn) << x;
        if (drawn) {
            EXPECT_EQ(b.index[x], x == 46 ? 0x17 : 0x15) << x;
        }
    }
    RleInfo info;
    ASSERT_FALSE(measureRleImage(bytes, 0, "example", info));
    EXPECT_EQ(info.bytes, bytes.size());
    EXPECT_EQ(info.transparentPixels, 109u);
}

TEST(RleImage, EncodesTrickyRowsInTheFewestBytes) {
    // The expected bytes also pin the choice between parses of equal size: "a" becomes a repeat,
    // "aaab" one literal. For n equal pixels between two others, one literal costs n + 4 and a
    // split costs 3 + 3 + 3 = 9, so splitting saves bytes from n = 6 on.
    struct Case {
        std::string text;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a", {2, 1, 0}},                           // a single pixel: repeat 3 = literal 3
        {"ab", {1, 2, 0, 1}},                       // literal 4 beats two repeats (6)
        {"aab", {1, 3, 0, 0, 1}},                   // literal 5 beats repeat + literal (6)
        {"aaab", {1, 4, 0, 0, 0, 1}},               // tie at 6 bytes: the one run wins
        {"aaaab", {2, 4, 0, 2, 1, 1}},              // repeat pays from four pixels on
        {"a.a", {2, 1, 0, 0, 1, 2, 1, 0}},          // transparency splits the row
        {"...", {0, 3}},                            // a fully transparent row is one run
        {"abbbba", {1, 6, 0, 1, 1, 1, 1, 0}},       // four equal pixels inside do not pay
        {"abbbbbba", {2, 1, 0, 2, 6, 1, 2, 1, 0}},  // six do
        {"abbba", {1, 5, 0, 1, 1, 1, 0}},           // three equal pixels inside do not pay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeRow(row(c.text)), c.bytes) << c.text;
    }
}

TEST(RleImage, RowEncodingIsMinimalOverEveryShortRow) {
    // Every row of up to seven pixels over {transparent, a, b}: 3,279 rows.
    const char alphabet[] = {'.', 'a', 'b'};
    int checked = 0;
    for (int width = 1; width <= 7; ++width) {
        int total = 1;
        for (int i = 0; i < width; ++i) total *= 3;
        for (int n = 0; n < total; ++n) {
            std::string text;
            // Reads n as a base-3 number whose lowest digit is the first pixel, so counting n
            // upwards gives each row of this width once. For width 2, n = 5 has the digits 2 then
            // 1, which is "ba".
            for (int i = 0, v = n; i < width; ++i, v /= 3) text += alphabet[v % 3];
            const Row r = row(text);
            const std::vector<uint8_t> bytes = encodeRow(r);
            // Compares sizes and not bytes, because several parses can share the minimum.
            ASSERT_EQ(bytes.size(), bruteForceBytes(r, 0)) << text;
            // And the bytes decode back to the row.
            std::vector<uint8_t> image = {static_cast<uint8_t>(width), 1};
            image.insert(image.end(), bytes.begin(), bytes.end());
            Bitmap b;
            ASSERT_FALSE(decodeRleImage(image, 0, "row", b)) << text;
            ASSERT_EQ(b.opaque, r.opaque) << text;
            // Holds for transparent pixels too, because both row() and the decoder give them index
            // 0.
            ASSERT_EQ(b.index, r.index) << text;
            ++checked;
        }
    }
    // 3 + 9 + 27 + 81 + 243 + 729 + 2187 = 3279, so a loop bound changed by mistake shows up here.
    EXPECT_EQ(checked, 3279);
}

TEST(RleImage, LongRowsUseRunsOfAtMost255AndStayMinimal) {
    // A 255-pixel row of one colour is one repeat run; 255 transparent pixels one run.
    EXPECT_EQ(encodeRow(row(std::string(255, 'c'))), (std::vector<uint8_t>{2, 255, 2}));
    EXPECT_EQ(encodeRow(row(std::string(255, '.'))), (std::vector<uint8_t>{0, 255}));
    // A 255-pixel literal row: no two neighbours equal.
    std::string mixed;
    for (int i = 0; i < 255; ++i) mixed += static_cast<char>('a' + i % 2);
    const auto bytes = encodeRow(row(mixed));
    ASSERT_EQ(bytes.size(), 257u);
    EXPECT_EQ(bytes[0], runLiteral);
    EXPECT_EQ(bytes[1], 255);
}

TEST(RleImage, RandomPicturesSurviveEncodeDecode) {
    // The standard fixes the output of mt19937 for a given seed, so each run of the test sees the
    // same 200 pictures.
    std::mt19937 random(12345);
    for (int trial = 0; trial < 200; ++trial) {
        const int w = 1 + static_cast<int>(random() % 255);
        const int h = 1 + static_cast<int>(random() % 40);
        Bitmap b(w, h);
        // Mostly runs, like drawn art: change colour or transparency now and then.
        uint8_t colour = 0;
        bool drawn = true;
        // One index crosses the row ends, so colour and transparency carry over into the next row,
        // where the encoder must still start a new run.
        for (size_t i = 0; i < b.index.size(); ++i) {
            if (random() % 6 == 0) colour = static_cast<uint8_t>(random() % 4 + 16);
            if (random() % 10 == 0) drawn = !drawn;
            b.opaque[i] = drawn;
            // Transparent pixels need index 0, the value decoding gives back, for the comparison
            // of whole pictures below to hold.
            b.index[i] = drawn ? colour : 0;
        }
        const std::vector<uint8_t> bytes = encodeRleImage(b);
        Bitmap back;
        ASSERT_FALSE(decodeRleImage(bytes, 0, "random", back));
        ASSERT_EQ(back, b) << trial;
        RleInfo info;
        ASSERT_FALSE(measureRleImage(bytes, 0, "random", info));
        EXPECT_EQ(info.bytes, bytes.size());
    }
}

TEST(RleImage, RunsNeverContinueIntoTheNextRow) {
    const Bitmap b = bitmapFromRows({"cccc", "cccc"});
    // After the header 4, 2 each row is its own repeat {2, 4, 2}; a run joined across the row end
    // would be {2, 8, 2}.
    EXPECT_EQ(encodeRleImage(b), (std::vector<uint8_t>{4, 2, 2, 4, 2, 2, 4, 2}));
}

TEST(RleImage, DecodesAtAnOffsetAndReportsTheEnd) {
    std::vector<uint8_t> block = {9, 9, 9};  // junk before the picture
    const auto pic = encodeRleImage(bitmapFromRows({"ab.", "..c"}));
    block.insert(block.end(), pic.begin(), pic.end());
    block.push_back(0xEE);
    RleInfo info;
    ASSERT_FALSE(measureRleImage(block, 3, "p", info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    // This is the picture's own length, not a position in the block: the three bytes before it and
    // the 0xEE after it do not count.
    EXPECT_EQ(info.bytes, pic.size());
    EXPECT_EQ(info.transparentPixels, 3u);
}

TEST(RleImage, RefusesMalformedPictures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t offset;
        // Counted from the start of bytes. In "runs past the width" the second run starts at byte
        // 4, and 2 + 2 pixels pass the width of 3, so its count at byte 5 is reported.
        uint32_t problemOffset;
        const char* ruleWords;
    };
    const Case cases[] = {
        {"empty block", {}, 0, 0, "outside the block"},
        {"offset past the end", {2, 1, 2, 2, 0}, 5, 5, "outside the block"},
        {"one header byte", {2}, 0, 0, "outside the block"},
        {"width 0", {0, 1, 0, 1}, 0, 0, "width 0"},
        {"height 0", {1, 0}, 0, 1, "height 0"},
        {"code 3", {2, 1, 3, 2}, 0, 2, "run code 3"},
        {"count 0", {2, 1, 0, 0, 0, 2}, 0, 3, "count 0"},
        {"runs past the width", {3, 1, 0, 2, 0, 2}, 0, 5, "past the width"},
        {"no rows", {2, 1}, 0, 2, "ends early"},
        {"second row missing", {2, 2, 0, 2}, 0, 4, "row 1 ends early"},
        {"literal data cut", {4, 1, 1, 4, 7, 7}, 0, 4, "passes the end"},
        {"repeat colour cut", {4, 1, 2, 4}, 0, 4, "passes the end"},
    };
    for (const Case& c : cases) {
        RleInfo info;
        Bitmap b;
        auto measured = measureRleImage(c.bytes, c.offset, "talker 3", info);
        auto decoded = decodeRleImage(c.bytes, c.offset, "talker 3", b);
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(measured);
        EXPECT_TRUE(decoded);
        // EXPECT_TRUE lets the test go on after a failure, so this keeps the lines below from
        // dereferencing an empty result.
        if (!measured) continue;
        EXPECT_EQ(measured->offset, c.problemOffset);
        EXPECT_EQ(measured->item, "talker 3");
        EXPECT_NE(measured->rule.find(c.ruleWords), std::string::npos) << measured->message();
    }
}

TEST(RleImage, EncoderRefusesSizesTheFormatCannotHold) {
    // The encoder signals refusal with an empty vector, since 256 does not fit the one-byte width
    // or height and 0 is not a legal size.
    EXPECT_TRUE(encodeRleImage(Bitmap(256, 1)).empty());
    EXPECT_TRUE(encodeRleImage(Bitmap(1, 256)).empty());
    EXPECT_TRUE(encodeRleImage(Bitmap()).empty());
    // The largest legal picture passes. Three bytes a row is the price of one repeat run; a
    // transparent row would take two.
    EXPECT_EQ(encodeRleImage(Bitmap(255, 255)).size(), 2u + 255 * 3);
}

}  // namespace
}  // namespace pack
