// Runs a piece of test code as the program on a fresh virtual PC (a vpc::Board, as every run
// builds it): the show's data segment is built as at every load, so the show's own functions can
// be called inside `body`.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "pack/show_pack.h"
#include "vpc/board.h"
#include "vpc/trace.h"

namespace testing_support {

struct ProgramRun {
    vpc::RunResult result;
    vpc::Time endTime = 0;
};

class ProgramHarness {
  public:
    ProgramHarness();
    vpc::BoardConfig board;  // the PC each run builds
    vpc::MachineConfig& config = board.machine;
    vpc::TraceLog trace;
    pack::ShowPack pack;
    std::function<void(vpc::Machine&)> beforeRun;  // e.g. keys to press
    // How each run must end: by default the program exits with 0 (body returned). A test of
    // another end says which; nullopt leaves the result to the test.
    std::optional<vpc::RunResult::End> expectedEnd = vpc::RunResult::End::exited;
    int expectedReturnCode = 0;

    // Runs `body` as the program's main; the program terminates with 0 when body returns. A run
    // that ends otherwise than expected fails the test.
    ProgramRun run(const std::function<void(vpc::Machine&)>& body);
    // The PC and the machine of the last run, still inspectable.
    vpc::Board& lastBoard() { return *board_; }
    vpc::Machine& machine() { return board_->machine(); }

  private:
    std::unique_ptr<vpc::Board> board_;
};

}  // namespace testing_support
