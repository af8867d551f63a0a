// A pack whose blocks each fit but not all of them with the program: every command that takes a
// pack, and the player's loader, refuses it with the same reason, with the bytes to cut, status 2
// and nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pack/memory_check.h"
#include "pack/pack_file.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/pack_fixture.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kDialtone;
using testing_support::kPackTool;
using testing_support::runCommand;

class WholePackCheck : public ScratchDir {};

TEST_F(WholePackCheck, EveryCommandAndTheLoaderRefuseAPackTooLargeTogether) {
    const pack::ShowPack big = testpack::grownDefaultPack(520000);
    const auto problem = pack::checkMemory(big);
    ASSERT_TRUE(problem);
    const fs::path file = write("big.pack", pack::writePack(big));
    // The reason: the need, the bytes over and what to cut.
    const std::string& reason = problem->rule;
    ASSERT_NE(reason.find("cut the blocks by"), std::string::npos);
    struct Case {
        std::string command;
        fs::path output;  // must not be there afterwards; empty: the command writes nothing
    };
    const std::string pack = file.string();
    const Case cases[] = {
        {kPackTool + " check " + pack, {}},
        {kPackTool + " exe " + pack + " " + (dir_ / "BIG.EXE").string(), dir_ / "BIG.EXE"},
        {kPackTool + " web " + pack + " " + (dir_ / "site").string(), dir_ / "site"},
        {kPackTool + " web --single-file " + pack + " " + (dir_ / "show.html").string(),
         dir_ / "show.html"},
        {kPackTool + " contact-sheet " + pack + " " + (dir_ / "sheet.png").string(),
         dir_ / "sheet.png"},
        {kDialtone + " --headless --pack " + pack + " --trace " + (dir_ / "t.jsonl").string(),
         dir_ / "t.jsonl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto run = runCommand(c.command + " 2>&1");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(pack), std::string::npos) << run.output;
        if (!c.output.empty()) {
            EXPECT_FALSE(fs::exists(c.output));
        }
    }
    // Only the pack itself is in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

}  // namespace
