// The message over the window's picture: lines broken where a reader expects, drawn white on a
// darkened band at the bottom, the picture above it untouched.
#include "frontends/live/message_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using frontends::wrapText;

TEST(MessageOverlay, WrapsAtSpacesAndAtTheEdgeAndKeepsTheTextsOwnLines) {
    struct Case {
        const char* text;
        int columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"a.png: not a PNG file", 10, {"a.png: not", "a PNG file"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"first\n  second line", 8, {"first", "  second", "line"}},
        {"caf\xc3\xa9 \xc3\xa9t\xc3\xa9", 4, {"caf\xc3\xa9", "\xc3\xa9t\xc3\xa9"}},  // characters
        {"", 5, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapText(c.text, c.columns), c.lines);
    }
}

TEST(MessageOverlay, DrawsWhiteTextOnADarkBandAtTheBottomOnly) {
    constexpr int kWidth = 640, kHeight = 480;
    const frontends::PixelLayout layout;
    const uint32_t grey = 0x808080;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, grey);
    frontends::drawMessageOverlay("show/a.png: not a PNG file", layout, pixels.data(), kWidth,
                                  kWidth, kHeight);
    // One line of 16 pixels with a margin of 4 above and below.
    const int top = kHeight - 24;
    auto row = [&](int y) { return pixels.begin() + long(y) * kWidth; };
    for (int y = 0; y < top; ++y) {
        ASSERT_TRUE(std::all_of(row(y), row(y + 1), [&](uint32_t p) { return p == grey; }))
            << "row " << y << " above the band changed";
    }
    const auto white = std::count(row(top), row(kHeight), 0xFFFFFFu);
    const auto dark = std::count(row(top), row(kHeight), 0x202020u);
    EXPECT_GT(white, 26 * 10) << "too few pixels of text";
    EXPECT_EQ(white + dark, long(kWidth) * 24) << "the band holds other colours";
    EXPECT_EQ(std::count(row(top), row(top + 4), 0xFFFFFFu), 0) << "text in the margin";
}

}  // namespace
