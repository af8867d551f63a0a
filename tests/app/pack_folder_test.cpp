// `dialtone --pack DIR`: a show's folder plays as the pack dialtone-pack builds from it, and a
// folder that fails its build plays nothing and says what dialtone-pack says.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_run.h"
#include "support/scratch_dir.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

class PackFolder : public ScratchDir {};

TEST_F(PackFolder, TheDefaultShowsFolderGivesTheTraceOfTheBuiltPackByteForByte) {
    const std::string common = kDialtone + " --headless --clock 12:00:00.30";
    ASSERT_EQ(run(common + " --pack " + quote(kSource / "assets-src") + " --trace " +
                  quote(dir_ / "folder.jsonl") + " >" + quote(dir_ / "folder.out")),
              0);
    ASSERT_EQ(run(common + " --pack " + quote(kDefaultPack) + " --trace " +
                  quote(dir_ / "pack.jsonl") + " >" + quote(dir_ / "pack.out")),
              0);
    const std::string trace = slurp(dir_ / "folder.jsonl");
    EXPECT_GT(trace.size(), 100000u);
    EXPECT_TRUE(trace == slurp(dir_ / "pack.jsonl")) << "the traces differ";
    EXPECT_EQ(slurp(dir_ / "folder.out"), slurp(dir_ / "pack.out"));
}

// The lines a program wrote to standard error, its own name taken off.
std::string messages(const fs::path& file, const std::string& prefix) {
    std::string text = slurp(file), out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) line = "<program>: " + line.substr(prefix.size());
        out += line + "\n";
    }
    return out;
}

TEST_F(PackFolder, AFolderThatFailsPlaysNothingAndSaysWhatTheBuildSays) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        int status;  // of the build and of the play
    };
    auto overwrite = [](const char* file, const char* text) {
        return [=](const fs::path& dir) { std::ofstream(dir / file) << text; };
    };
    auto editPalette = [](const fs::path& dir) {  // a text colour changed: a warning only
        std::string gpl = slurp(dir / "palette.gpl");
        const auto at = gpl.find("  0   0 170\tentry 1");
        ASSERT_NE(at, std::string::npos);
        gpl.replace(at, 11, "  0  10 170");
        std::ofstream(dir / "palette.gpl") << gpl;
    };
    const Case cases[] = {
        {"a text colour changed", editPalette, 0},
        {"a picture that is not a PNG", overwrite("pictures/talker_03.png", "not a picture"), 2},
        {"a misspelt key",
         [](const fs::path& dir) {
             std::ofstream(dir / "manifest.toml", std::ios::app) << "\n[extra]\nsong = 1\n";
         },
         2},
        {"a missing clip", [](const fs::path& dir) { fs::remove(dir / "hey.wav"); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path show = dir_ / "show";
        fs::remove_all(show);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        c.spoil(show);
        EXPECT_EQ(run(kPackTool + " build " + quote(show) + " -o " + quote(dir_ / "show.pack") +
                      " >/dev/null 2>" + quote(dir_ / "build.err")),
                  c.status);
        EXPECT_EQ(run(kDialtone + " --headless --clock 12:00:00.30 --pack " + quote(show) + " >" +
                      quote(dir_ / "play.out") + " 2>" + quote(dir_ / "play.err")),
                  c.status);
        const std::string said = messages(dir_ / "build.err", "dialtone-pack: ");
        EXPECT_FALSE(said.empty());
        EXPECT_EQ(messages(dir_ / "play.err", "dialtone: --pack: "), said);
        if (c.status != 0) {
            EXPECT_EQ(slurp(dir_ / "play.out"), "") << "it played";
        } else {
            EXPECT_NE(slurp(dir_ / "play.out"), "") << "no exit screen";
        }
    }
}

}  // namespace
