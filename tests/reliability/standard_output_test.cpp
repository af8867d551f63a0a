// What the programs print on standard output is a result: when it cannot be written (a full
// disk, here /dev/full) the run fails with a message, rather than ending with status 0 and the
// output lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"

namespace {

using testing_support::kDefaultPack;
using testing_support::kDialtone;
using testing_support::kPackTool;

struct Row {
    const char* name;
    std::string command;
    const char* program;  // the message's first word
};

TEST(StandardOutput, AFullDiskBehindStandardOutputFailsTheRun) {
    const std::vector<Row> rows = {
        {"headless run", kDialtone + " --headless --clock 12:00:00.00", "dialtone"},
        {"profile list", kDialtone + " --list-profiles", "dialtone"},
        {"pack check", kPackTool + " check " + kDefaultPack.string(), "dialtone-pack"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row also runs to a pipe, where it must succeed: the failure is the disk's.
        EXPECT_EQ(testing_support::runCommand(r.command + " 2>/dev/null").status, 0);
        const auto full = testing_support::runCommand(r.command + " 2>&1 >/dev/full");
        EXPECT_NE(full.status, 0) << full.output;
        EXPECT_NE(full.output.find(std::string(r.program) + ": standard output: "),
                  std::string::npos)
            << full.output;
    }
}

}  // namespace
