#include "support/program_harness.h"

#include <gtest/gtest.h>

#include "pack/program_blocks.h"
#include "show/program_image.h"
#include "vpc/pc_binding.h"

namespace testing_support {
namespace {

const std::function<void(vpc::Machine&)>* gBody = nullptr;

void harnessMain() {
    (*gBody)(vpc::PcBinding::machine());
    pc::dosTerminate(0);
}

}  // namespace

ProgramHarness::ProgramHarness() {
    config.trace = &trace;
}

ProgramRun ProgramHarness::run(const std::function<void(vpc::Machine&)>& body) {
    board_ = std::make_unique<vpc::Board>(board);
    if (beforeRun) beforeRun(board_->machine());
    pc::ProgramImage image = pack::withPackBlocks(show::programImage(), pack);
    image.main = harnessMain;
    gBody = &body;
    ProgramRun out;
    out.result = board_->run(image);
    out.endTime = board_->machine().now();
    gBody = nullptr;
    if (expectedEnd) {
        EXPECT_EQ(int(out.result.end), int(*expectedEnd))
            << "the run ended otherwise than expected (0 exited, 1 powered off, 2 time limit, 3 "
               "load refused): "
            << out.result.message;
        if (*expectedEnd == vpc::RunResult::End::exited) {
            EXPECT_EQ(out.result.returnCode, expectedReturnCode);
        }
    }
    return out;
}

}  // namespace testing_support
