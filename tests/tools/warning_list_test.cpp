// The warnings as dialtone-pack prints them: grouped by kind with counts, the song's and the
// bank's all shown however many pictures warn before them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "folder_build.h"

namespace {

// The search resumes one character past the start of the last match, so overlapping matches are
// counted too.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(WarningList, TheSongsWarningsAreNeverHiddenBehindThePictures) {
    // The picture warnings go in first, so the order of the output must come from the grouping and
    // not from the input.
    std::vector<std::string> warnings;
    for (int i = 0; i < 20; ++i) {
        warnings.push_back("pictures/p" + std::to_string(i) +
                           ".png: 12 pixels in 3 colours not in the palette were mapped to the "
                           "nearest entry");
    }
    for (int i = 0; i < 6; ++i) {
        warnings.push_back("song.mid: voice " + std::to_string(i + 1) +
                           ": instrument \"HORN\" is not in the pack's bank");
    }
    // One warning of a third kind, so that a group of one gets its own heading and count as well.
    warnings.push_back(
        "pictures/b.png: 40 transparent pixels in backdrop left, which covers the "
        "screen; they show whatever was drawn before");
    std::ostringstream out;
    packtool::printWarnings(warnings, out);
    const std::string text = out.str();
    // The song's first, every one of them.
    EXPECT_EQ(text.find("warnings about the song and the bank: 6\n"), 0u) << text;
    EXPECT_EQ(count(text, "instrument \"HORN\""), 6u);
    EXPECT_NE(text.find("warnings about picture colours: 20\n"), std::string::npos);
    // Of the 20 picture warnings 5 are printed and the other 15 become the "and 15 more" line. The
    // 6 song warnings are also more than 5, yet all of them must appear.
    EXPECT_EQ(count(text, "were mapped to the nearest entry"), 5u);
    EXPECT_NE(text.find("warning: ... and 15 more about picture colours\n"), std::string::npos);
    EXPECT_NE(text.find("warnings about transparent pixels: 1\n"), std::string::npos);
    EXPECT_LT(text.find("about the song"), text.find("about picture colours"));
}

TEST(WarningList, NothingIsPrintedWithoutWarnings) {
    std::ostringstream out;
    // With no warnings there must not even be a heading with a zero count.
    packtool::printWarnings({}, out);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
