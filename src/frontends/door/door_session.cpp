#include "frontends/door/door_session.h"

namespace frontends::door {
namespace {

// How long the exit screen may take to leave once the show has ended.
constexpr double kDrain_s = 30;

}  // namespace

DoorOutcome runDoor(const pack::ShowPack& pack, RunOptions options, CallerLink& link,
                    const DoorSettings& settings, PaceClock& clock) {
    DoorPlayer player(link, settings, clock);
    options.frameSink = &player;
    options.audioSink = nullptr;  // a caller has no sound
    options.hold = 0;
    DoorOutcome outcome;
    outcome.run = runShowOnce(pack, options);
    using End = vpc::RunResult::End;
    if (outcome.run.result.end == End::exited) {
        player.finish(outcome.run.textScreen, outcome.run.cursorRow, outcome.run.cursorColumn,
                      kDrain_s);
        outcome.showEnded = true;
    } else {
        outcome.reason = player.endReason();
        if (outcome.reason.empty()) {
            outcome.reason =
                outcome.run.result.end == End::timeLimit ? "the time limit" : "switched off";
        }
        if (player.endReason() != DoorPlayer::kHungUp) player.abandon();
    }
    outcome.figures = player.figures();
    return outcome;
}

}  // namespace frontends::door
