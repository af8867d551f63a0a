/*
 * Plays the show once with a player as its frame sink, then settles the caller's screen to suit
 * how the run ended. runDoor passes the player on with the run's result; endDoor copies the reason
 * and figures into the outcome, so reportDoor needs no player.
 */
#include "frontends/door/door_session.h"

namespace frontends::door {
namespace {

// How long the exit screen may take to leave once the show has ended.
constexpr double kDrain_s = 30;

}  // namespace

DoorOutcome endDoor(DoorPlayer& player, const ShowRunResult& run) {
    DoorOutcome outcome;
    outcome.run = run;
    using End = vpc::RunResult::End;
    if (run.result.end == End::exited) {
        player.finish(run.textScreen, run.cursorRow, run.cursorColumn, kDrain_s);
        outcome.showEnded = true;
    } else {
        outcome.reason = player.endReason();
        if (outcome.reason.empty()) {
            // The player's own reason comes first; without one, an end other than the time limit
            // reads as switched off.
            outcome.reason = run.result.end == End::timeLimit ? "the time limit" : "switched off";
        }
        if (player.endReason() != DoorPlayer::kHungUp) player.abandon();
    }
    // Read last, so that whatever finish or abandon adds to the figures is in them.
    outcome.figures = player.figures();
    return outcome;
}

void reportDoor(const DoorOutcome& outcome, std::FILE* log) {
    const DoorFigures& f = outcome.figures;
    // A run of 0 seconds prints a rate of 0 rather than dividing by it.
    std::fprintf(
        log,
        "dialtone: the door ended (%s) after %.1f s: %llu bytes (%.0f a second), %llu "
        "of %llu pictures skipped\n",
        outcome.showEnded ? "the exit screen sent" : outcome.reason.c_str(), f.seconds,
        static_cast<unsigned long long>(f.bytes), f.seconds > 0 ? double(f.bytes) / f.seconds : 0.0,
        static_cast<unsigned long long>(f.skipped), static_cast<unsigned long long>(f.pictures));
}

DoorOutcome runDoor(const pack::ShowPack& pack, RunOptions options, CallerLink& link,
                    const DoorSettings& settings, PaceClock& clock) {
    DoorPlayer player(link, settings, clock);
    options.frameSink = &player;
    options.audioSink = nullptr;  // a caller has no sound
    options.hold = 0;
    return endDoor(player, runShowOnce(pack, options));
}

}  // namespace frontends::door
