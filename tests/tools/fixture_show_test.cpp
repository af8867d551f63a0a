// The tiny fixture show (tests/fixtures/tiny-show) from its sources to the screen it leaves:
// built by the pack tool, read back as a pack file, played on the virtual PC to its end, and
// unpacked again into a folder whose ANSI screen another tool can draw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "frontends/pack_file_load.h"
#include "frontends/show_run.h"
#include "pack_commands.h"
#include "support/built_programs.h"
#include "support/scratch_dir.h"
#include "vpc/dos/time_of_day.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kFixture;

class FixtureShow : public ScratchDir {
  protected:
    // Builds the fixture into the scratch folder and reads it back as the player does.
    pack::ShowPack buildAndLoad() {
        std::ostringstream log, err;
        EXPECT_EQ(packtool::commandBuild(kFixture, packFile(), log, err), 0) << err.str();
        pack::ShowPack show;
        const auto problem = frontends::loadPackFile(packFile().string(), show);
        EXPECT_FALSE(problem.has_value()) << *problem;
        return show;
    }
    fs::path packFile() const { return dir_ / "tiny.pack"; }
};

// The characters of row `row` of an 80 x 25 screen, and the attribute of its first cell.
std::string rowText(const std::vector<uint8_t>& cells, int row, int columns) {
    std::string s;
    for (int c = 0; c < columns; ++c) s += char(cells[size_t(row * 80 + c) * 2]);
    return s;
}

TEST_F(FixtureShow, BuildsPlaysToItsEndAndLeavesItsExitScreen) {
    const pack::ShowPack show = buildAndLoad();
    ASSERT_EQ(show.title, "Tiny Show");

    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(4320030);  // 12:00:00.30
    options.timeLimit = vpc::fromSeconds(120);
    const frontends::ShowRunResult run = frontends::runShowOnce(show, options);

    ASSERT_EQ(run.result.end, vpc::RunResult::End::exited) << run.result.message;
    EXPECT_EQ(run.result.returnCode, 0);
    EXPECT_EQ(run.videoMode, 0x03);
    ASSERT_EQ(run.textScreen.size(), sizeof show.stored.exitScreen);
    EXPECT_TRUE(std::equal(run.textScreen.begin(), run.textScreen.end(),
                           std::begin(show.stored.exitScreen)))
        << "text memory at the end is not the pack's exit screen";
    // What exit.ans draws, read from text memory: the title in bright yellow on blue, then a
    // cyan line, a rule of CP437 line characters, and white on red on the last row.
    EXPECT_EQ(rowText(run.textScreen, 0, 11), " TINY SHOW ");
    EXPECT_EQ(run.textScreen[1], 0x1E);
    EXPECT_EQ(rowText(run.textScreen, 1, 13), "call 555-0199");
    EXPECT_EQ(run.textScreen[80 * 2 + 1], 0x03);
    EXPECT_EQ(rowText(run.textScreen, 2, 20), std::string(20, '\xC4'));
    EXPECT_EQ(run.textScreen[2 * 160 + 20 * 2], ' ');
    EXPECT_EQ(rowText(run.textScreen, 24, 10), " LAST ROW ");
    EXPECT_EQ(run.textScreen[24 * 160 + 1], 0x4F);
    EXPECT_EQ(run.cursorRow, 23);
    EXPECT_EQ(run.cursorColumn, 0);
}

// The PNG's width and height from its header, or {0, 0} when the file is no PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    if (!in || std::string(reinterpret_cast<char*>(h + 1), 3) != "PNG") return {0, 0};
    auto be = [&](int at) {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 |
               h[at + 3];
    };
    return {be(16), be(20)};
}

TEST_F(FixtureShow, UnpacksToAnAnsiScreenThatAnotherToolDraws) {
    buildAndLoad();
    std::ostringstream log, err;
    ASSERT_EQ(packtool::commandUnpack(packFile(), dir_ / "unpacked", log, err), 0) << err.str();
    const fs::path ans = dir_ / "unpacked" / "exit.ans";
    ASSERT_TRUE(fs::exists(ans)) << log.str();
    if (std::system("command -v ansilove >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ansilove";
    const fs::path png = dir_ / "exit.png";
    const std::string cmd =
        "ansilove -o '" + png.string() + "' '" + ans.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto [width, height] = pngSize(png);
    // 80 columns of its 8 x 16 font, and the 25 rows that the screen's last line reaches.
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 400u);
}

TEST_F(FixtureShow, CommittedFilesAreWhatItsScriptWrites) {
    if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no python3 with PIL";
    }
    const fs::path copy = dir_ / "tiny-show";
    fs::create_directories(copy);
    fs::copy(kFixture / "make_fixture.py", copy);
    for (const char* name : {"song.score", "tiny.instruments"}) fs::copy(kFixture / name, copy);
    ASSERT_EQ(
        std::system(("/usr/bin/python3 '" + (copy / "make_fixture.py").string() + "'").c_str()), 0);
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(kFixture)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), kFixture);
        EXPECT_TRUE(fs::exists(copy / rel)) << rel << " is not written by make_fixture.py";
        EXPECT_TRUE(bytes(e.path()) == bytes(copy / rel))
            << rel << " differs from what the script writes";
        ++files;
    }
    EXPECT_GT(files, 93);  // every picture and the other files
}

}  // namespace
