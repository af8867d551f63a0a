// Manifests shaped to run the TOML parser out of stack (a dotted key or a table name of
// thousands of parts, lists inside lists thousands deep) are refused before they are parsed,
// with one line naming the manifest and the line, by both programs that read a show's folder;
// the shapes a real manifest has, and dots or brackets inside strings and comments, are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "manifest_bounds.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;

std::string repeated(const std::string& part, const std::string& between, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += (i ? between : "") + part;
    return out;
}

struct Shape {
    const char* name;
    std::string text;     // put after the fixture's manifest
    const char* refusal;  // part of the message, or null when it is within the bounds
};

std::vector<Shape> shapes() {
    return {
        {"header of 50,000 parts", "[" + repeated("a", ".", 50000) + "]\n", "more than 32 parts"},
        {"dotted key of 50,000 parts", repeated("a", ".", 50000) + " = 1\n", "more than 32 parts"},
        {"quoted parts", repeated("\"a\"", " . ", 40) + " = 1\n", "more than 32 parts"},
        {"key in an inline table", "x = { " + repeated("b", ".", 33) + " = 1 }\n",
         "more than 32 parts"},
        {"lists 10,000 deep", "x = " + std::string(10000, '[') + std::string(10000, ']') + "\n",
         "nested more than 32 deep"},
        {"inline tables 40 deep",
         "x = " + repeated("{ a = ", "", 40) + "1" + std::string(40, '}') + "\n",
         "nested more than 32 deep"},
        // Within the bounds: the parser then refuses the unknown key, as any other.
        {"32 parts", repeated("c", ".", 32) + " = 1\n", nullptr},
        {"dots in a string", "x = \"" + std::string(50000, '.') + "\"\n", nullptr},
        {"dots in a multi-line string", "x = '''\n" + repeated("a", ".", 50000) + "\n'''\n",
         nullptr},
        {"brackets in a comment", "# " + std::string(10000, '[') + "\n", nullptr},
    };
}

class ManifestBounds : public ScratchDir {};

TEST_F(ManifestBounds, DeepShapesAreRefusedBeforeParsingAndOthersAreNot) {
    const std::string base = testing_support::slurp(kFixture / "manifest.toml");
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const auto problem = packtool::manifestOutOfBounds(base + s.text);
        if (s.refusal) {
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(s.refusal), std::string::npos) << *problem;
        } else {
            EXPECT_FALSE(problem) << *problem;
        }
    }
    EXPECT_FALSE(packtool::manifestOutOfBounds(base));
    const auto big =
        packtool::manifestOutOfBounds(std::string(packtool::kMaxManifestText + 1, '#'));
    ASSERT_TRUE(big);
    EXPECT_NE(big->find("a manifest is at most"), std::string::npos) << *big;
}

// Both readers of a show's folder: each row ends with status 2 and one line naming the
// manifest and the line of the key, never with a crash.
TEST_F(ManifestBounds, BuildAndPlayRefuseTheDeepShapesWithOneLine) {
    const std::string base = testing_support::slurp(kFixture / "manifest.toml");
    const size_t baseLines = size_t(std::count(base.begin(), base.end(), '\n'));
    for (const Shape& s : shapes()) {
        if (!s.refusal) continue;
        SCOPED_TRACE(s.name);
        const fs::path show = dir_ / "show";
        fs::remove_all(show);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        std::ofstream(show / "manifest.toml", std::ios::app) << s.text;
        const std::string where = "manifest.toml: line " + std::to_string(baseLines + 1) + ": ";
        for (const std::string& command :
             {kPackTool + " build " + show.string() + " -o " + (dir_ / "x.pack").string(),
              kDialtone + " --headless --pack " + show.string()}) {
            const auto run = testing_support::runCommand(command + " 2>&1 >/dev/null");
            EXPECT_EQ(run.status, 2) << command << "\n" << run.output.substr(0, 400);
            EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1)
                << run.output.substr(0, 400);
            EXPECT_NE(run.output.find(where), std::string::npos) << run.output.substr(0, 400);
            EXPECT_NE(run.output.find(s.refusal), std::string::npos) << run.output.substr(0, 400);
        }
        EXPECT_FALSE(fs::exists(dir_ / "x.pack"));
    }
}

// Watched in the terminal, the same manifest is a problem shown in the status line, not a crash:
// Ctrl+C ends the run with 130 and the cursor shown again after it was last hidden.
TEST_F(ManifestBounds, TheTerminalWatchShowsTheProblemAndGivesTheTerminalBack) {
    const fs::path show = dir_ / "show";
    fs::copy(kFixture, show, fs::copy_options::recursive);
    std::ofstream(show / "manifest.toml", std::ios::app) << "[" + repeated("a", ".", 50000) + "]\n";
    const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
    const auto run = testing_support::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY timeout --preserve-status -k 20 -s INT 2 " + kDialtone +
        " --terminal --mute --watch --pack " + show.string() + " </dev/null >" + out.string() +
        " 2>" + err.string());
    const std::string screen = testing_support::slurp(out), said = testing_support::slurp(err);
    EXPECT_EQ(run.status, 130) << said;
    const size_t hidden = screen.rfind("\x1b[?25l"), shown = screen.rfind("\x1b[?25h");
    ASSERT_NE(hidden, std::string::npos);
    ASSERT_NE(shown, std::string::npos) << "the cursor was left hidden";
    EXPECT_GT(shown, hidden) << "the cursor was left hidden";
    EXPECT_NE((screen + said).find("more than 32 parts"), std::string::npos) << said;
}

}  // namespace
