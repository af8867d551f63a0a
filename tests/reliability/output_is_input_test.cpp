// No writer puts its output where one of its inputs is: a pack written over by its own
// executable, a manifest's file by the pack built from it, a pack by the trace of its run. The
// same file is found by device and inode, so a link or a second hard link to an input is
// refused as well. Each refusal has status 2, one line naming both, and the input as it was.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;
using testing_support::slurp;

struct Row {
    const char* name;
    std::string command;  // run in the scratch folder, which holds show/ and show.pack
    const char* input;    // the input the output would have replaced
};

class OutputIsInput : public ScratchDir {};

TEST_F(OutputIsInput, EveryWriterRefusesToReplaceOneOfItsInputs) {
    const std::string pack = kPackTool;
    const std::string play = kDialtone + " --headless --clock 12:00:00.00";
    const std::vector<Row> rows = {
        {"exe over its pack", pack + " exe show.pack show.pack", "show.pack"},
        {"exe over a hard link to its pack", pack + " exe show.pack hard.pack", "show.pack"},
        {"exe over a link to its pack", pack + " exe show.pack soft.pack", "show.pack"},
        {"contact sheet over its pack", pack + " contact-sheet show.pack show.pack", "show.pack"},
        {"build over its song", pack + " build show -o show/song.score", "show/song.score"},
        {"build over its manifest", pack + " build show -o show/manifest.toml",
         "show/manifest.toml"},
        {"build over its palette by a link", pack + " build show -o palette-link",
         "show/palette.gpl"},
        {"trace over the pack played", play + " --pack show.pack --trace show.pack", "show.pack"},
        {"wav over the pack played", play + " --pack show.pack --wav hard.pack", "show.pack"},
        {"wav over the bank file the program reads", play + " --dir dos --wav dos/STANDARD.BNK",
         "dos/STANDARD.BNK"},
        {"trace over the bank file by a link", play + " --dir dos --trace bank-link",
         "dos/STANDARD.BNK"},
        {"trace over a file of the folder played", play + " --pack show --trace show/exit.ans",
         "show/exit.ans"},
    };
    fs::copy(kFixture, dir_ / "show", fs::copy_options::recursive);
    ASSERT_EQ(testing_support::runCommand("cd " + dir_.string() + " && " + pack +
                                          " build show -o show.pack >/dev/null 2>&1")
                  .status,
              0);
    fs::create_hard_link(dir_ / "show.pack", dir_ / "hard.pack");
    fs::create_directories(dir_ / "dos");
    std::ofstream(dir_ / "dos" / "STANDARD.BNK") << "not a bank, but the file the program reads";
    fs::create_symlink("dos/STANDARD.BNK", dir_ / "bank-link");
    fs::create_symlink("show.pack", dir_ / "soft.pack");
    fs::create_symlink("show/palette.gpl", dir_ / "palette-link");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string before = slurp(dir_ / r.input);
        const auto run = testing_support::runCommand("cd " + dir_.string() + " && " + r.command +
                                                     " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_NE(run.output.find("is the same file as the input"), std::string::npos)
            << run.output;
        EXPECT_EQ(slurp(dir_ / r.input), before) << "the input changed";
        for (const auto& e : fs::directory_iterator(dir_)) {
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                << e.path() << " was left behind";
        }
    }
}

}  // namespace
