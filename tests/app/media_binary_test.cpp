// dialtone is two programs: the headless one must not link the window's and the renderer's
// libraries, and hands the other runs to dialtone-media beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/command_output.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kApp = fs::path(DIALTONE_BINARY_DIR) / "src" / "app";

using testing_support::commandOutput;

TEST(MediaProgram, TheHeadlessProgramLinksNoVideoOrSoundLibrary) {
    const std::string headless = commandOutput("ldd " + (kApp / "dialtone").string() + " 2>&1");
    const std::string media = commandOutput("ldd " + (kApp / "dialtone-media").string() + " 2>&1");
    ASSERT_NE(headless.find("libc.so"), std::string::npos) << headless;
    for (const char* library : {"libSDL2", "libavcodec", "libavformat", "libavutil", "libX11",
                                "libasound", "libpulse", "libespeak"}) {
        SCOPED_TRACE(library);
        EXPECT_EQ(headless.find(library), std::string::npos) << headless;
    }
    // The other program has them: the test would see a wrong ldd.
    EXPECT_NE(media.find("libSDL2"), std::string::npos);
    EXPECT_NE(media.find("libavcodec"), std::string::npos);
}

TEST(MediaProgram, ARunThatNeedsItSaysSoWhenItIsMissing) {
    const fixtures::TempDir temp("dialtone-media");
    const fs::path& dir = temp.path();
    fs::copy_file(kApp / "dialtone", dir / "dialtone");
    struct Row {
        const char* args;
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"--render show.mp4", 2, "dialtone-media"},
        {"--render show.mp4", 2, "build it with scripts/build.sh"},
        {"--terminal", 2, "dialtone-media"},
        {"--list-profiles", 0, "386dx-33"},
        {"--headless --time-limit 0.5 --clock 12:00:00.30", 0, "time limit"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        const std::string out = commandOutput("cd " + dir.string() + " && ./dialtone " + r.args +
                                              " 2>&1 </dev/null; echo status $?");
        EXPECT_NE(out.find(r.says), std::string::npos) << out;
        EXPECT_NE(out.find("status " + std::to_string(r.status)), std::string::npos) << out;
    }
    EXPECT_FALSE(fs::exists(dir / "show.mp4"));
}

}  // namespace
