// The dialtone program itself, run as a user runs it: with no display and no terminal, twice
// into files, in a window on a virtual X server and in a terminal under tmux. The last two run
// for the show's length in real time; each skips when its tool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
const std::string kHere = std::string(DIALTONE_SOURCE_DIR) + "/tests/frontends";
constexpr int kSkip = 77;  // a proof script's status when its tool is missing

// The exit status of a shell command line.
constexpr auto run = testing_support::commandStatus;

using testing_support::slurp;

class DialtoneBinary : public ScratchDir {
  protected:
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
};

TEST_F(DialtoneBinary, WithNoDisplayAndNoTerminalItSaysHowToRenderAndExits2) {
    const int rc = run("env -u DISPLAY -u WAYLAND_DISPLAY " + kDialtone + " </dev/null >" +
                       path("out") + " 2>" + path("err"));
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(slurp(path("out")), "");
    const std::string err = slurp(path("err"));
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line:\n" << err;
    EXPECT_NE(err.find("--render"), std::string::npos) << err;
}

// Every file of a folder, by name, with its bytes.
std::map<std::string, std::string> folder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files[e.path().filename().string()] = slurp(e.path());
    }
    return files;
}

TEST_F(DialtoneBinary, TwoRunsWithTheSameOptionsWriteTheSameFramesAndSound) {
    for (const char* tag : {"a", "b"}) {
        const std::string t = tag;
        ASSERT_EQ(run(kDialtone + " --headless --clock 23:59:59.00 --key 4.5 --frames " +
                      path("frames-" + t) + " --wav " + path("sound-" + t + ".wav") + " >" +
                      path("out-" + t)),
                  0);
    }
    const auto a = folder(path("frames-a"));
    const auto b = folder(path("frames-b"));
    EXPECT_GT(a.size(), 100u);  // the whole show: every changed frame and frames.txt
    EXPECT_TRUE(a == b) << "the two runs wrote different frames";
    const std::string wav = slurp(path("sound-a.wav"));
    EXPECT_GT(wav.size(), 48000u * 2 * 10);  // more than 10 s of 16-bit sound at 48 kHz
    EXPECT_TRUE(wav == slurp(path("sound-b.wav"))) << "the two runs wrote different sound";
    EXPECT_EQ(slurp(path("out-a")), slurp(path("out-b")));
}

// Runs a proof script from this folder on the program; its output goes to the test's log.
void proof(const std::string& script) {
    const int rc = run("bash " + kHere + "/" + script + " " + kDialtone + " 2>&1");
    if (rc == kSkip) GTEST_SKIP() << script << ": a tool it needs is missing";
    EXPECT_EQ(rc, 0) << script << " failed; see its lines above";
}

TEST(FrontEndProofs, TheWindowShowsThePictureAtFourSecondsAndTheExitScreenAtTheEnd) {
    proof("live_window_proof.sh");
}

TEST(FrontEndProofs, TheTerminalShowsHalfBlocksInColourAndTheExitScreenAtTheEnd) {
    proof("terminal_proof.sh");
}

}  // namespace
