// A pack's title, author and group may hold any text the pack check takes, line breaks, DEL and
// escapes included: unpack writes a folder (its manifest.toml, its palette.gpl) that builds the
// same pack again, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kFixture;
using testing_support::kPackTool;
using testing_support::slurp;

struct Row {
    const char* name;
    const char* key;    // title, author or group
    std::string value;  // as a TOML basic string writes it
};

class UnpackRoundTrip : public ScratchDir {};

TEST_F(UnpackRoundTrip, EveryTextTheCheckTakesBuildsTheSamePackAgain) {
    const std::vector<Row> rows = {
        {"line break in the title", "title", "Tiny\\nShow"},
        {"DEL in the title", "title", "Tiny\\u007FShow"},
        {"carriage return and escape", "title", "A\\r\\u001b[2JB"},
        {"tab, quote and backslash", "author", "a\\t\\\"b\\\"\\\\c"},
        {"line break in the group", "group", "one\\ntwo"},
        {"C1 control", "group", "x\\u0085y"},
    };
    const std::string pack = kPackTool;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path show = dir_ / "show";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        std::string manifest = slurp(show / "manifest.toml");
        const size_t title = manifest.find("title = ");
        manifest.replace(title, manifest.find('\n', title) - title,
                         std::string(r.key) + " = \"" + r.value + "\"" +
                             (std::string(r.key) == "title" ? "" : "\ntitle = \"T\""));
        std::ofstream(show / "manifest.toml", std::ios::trunc) << manifest;
        const fs::path first = dir_ / "first.pack", second = dir_ / "second.pack";
        const auto built = testing_support::runCommand(pack + " build " + show.string() + " -o " +
                                                       first.string() + " 2>&1");
        ASSERT_EQ(built.status, 0) << built.output;
        ASSERT_EQ(
            testing_support::runCommand(pack + " check " + first.string() + " >/dev/null 2>&1")
                .status,
            0);
        const fs::path unpacked = dir_ / "unpacked";
        const auto out = testing_support::runCommand(pack + " unpack " + first.string() + " " +
                                                     unpacked.string() + " 2>&1");
        ASSERT_EQ(out.status, 0) << out.output;
        const auto again = testing_support::runCommand(pack + " build " + unpacked.string() +
                                                       " -o " + second.string() + " 2>&1");
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(slurp(second), slurp(first)) << "the unpacked folder builds another pack";
        // The palette's name stays one line: a GIMP palette of its header and 256 colours.
        const std::string gpl = slurp(unpacked / "palette.gpl");
        EXPECT_EQ(std::count(gpl.begin(), gpl.end(), '\n'), 4 + 256) << gpl.substr(0, 200);
    }
}

// Packs made by hand rather than built, their title's bytes replaced (as long as the one they
// have): every one the check takes unpacks into a folder that builds it again.
TEST_F(UnpackRoundTrip, EveryTitleByteTheCheckTakesSurvivesTheRoundTrip) {
    const fs::path built = dir_ / "tiny.pack";
    ASSERT_EQ(testing_support::runCommand(kPackTool + " build " + kFixture.string() + " -o " +
                                          built.string() + " >/dev/null 2>&1")
                  .status,
              0);
    const std::string original = slurp(built);
    const size_t at = original.find("Tiny Show");
    ASSERT_NE(at, std::string::npos);
    const std::vector<std::string> titles = {
        std::string("Tiny\0Show", 9),
        "Tiny\x7fShow",
        "Tiny\nShow",
        "Tiny\x1bShow",
        "Tiny\rShow",
        "Tiny\tShow",
        "Tin\xc2\x85Show",
        "Tiny\"Show",
        "Tiny\\Show",
    };
    size_t accepted = 0;
    for (const std::string& title : titles) {
        SCOPED_TRACE(::testing::PrintToString(title));
        ASSERT_EQ(title.size(), 9u);
        std::string bytes = original;
        bytes.replace(at, 9, title);
        const fs::path first = dir_ / "first.pack", second = dir_ / "second.pack";
        const fs::path unpacked = dir_ / "unpacked";
        fs::remove_all(unpacked);
        fs::remove(second);
        std::ofstream(first, std::ios::binary | std::ios::trunc) << bytes;
        if (testing_support::runCommand(kPackTool + " check " + first.string() + " >/dev/null 2>&1")
                .status != 0) {
            continue;  // refused by the check: not a pack anyone can have
        }
        ++accepted;
        const auto out = testing_support::runCommand(kPackTool + " unpack " + first.string() + " " +
                                                     unpacked.string() + " 2>&1");
        ASSERT_EQ(out.status, 0) << out.output;
        const auto again = testing_support::runCommand(kPackTool + " build " + unpacked.string() +
                                                       " -o " + second.string() + " 2>&1");
        EXPECT_EQ(again.status, 0) << again.output;
        EXPECT_EQ(slurp(second), bytes) << "the unpacked folder builds another pack";
    }
    // A line break and DEL at least are text the check takes.
    EXPECT_GE(accepted, 2u);
}

}  // namespace
