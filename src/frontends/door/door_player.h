// The show to a caller: each display frame turned into 80 x 25 cells (the pictures as half blocks
// and shades, text mode as its own cells) and only the cells that changed sent, on the wall clock
// over a link of the given speed. The link's capacity accrues as time passes, up to what it
// carries in one timer tick of the show (the show's pictures change on ticks): a frame whose
// changes do not fit is skipped, never queued, and what the link can still carry goes to the
// rest of the picture, so a still picture always completes and the show never runs behind by more
// than that tick. Keys from the caller reach the PC's keyboard; the caller gone, a stop signal or
// the board's time limit switches the machine off at the next frame.
#pragma once

#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "frontends/door/ansi_screen_writer.h"
#include "frontends/door/caller_link.h"
#include "frontends/door/door_cells.h"
#include "frontends/door/picture_cells.h"
#include "frontends/wall_clock_pacer.h"
#include "vpc/sinks.h"

namespace frontends::door {

// A fast telnet link: a megabit a second.
constexpr long kDefaultBaud = 1'000'000;
// Bits on the line for each byte: a start bit, eight data bits and a stop bit.
constexpr int kBitsPerByte = 10;

struct DoorSettings {
    long baud = kDefaultBaud;
    double timeLimit_s = 0;  // wall seconds from the first frame; 0: none
    vpc::Time startAt = 0;   // the run is seen from here on (--start-at): not paced before
    const volatile std::sig_atomic_t* stop = nullptr;
};

struct DoorFigures {
    uint64_t pictures = 0;         // frames whose cells differ from the frame before
    uint64_t skipped = 0;          // of those, the ones that did not reach the caller whole
    uint64_t bytes = 0;            // sent to the caller in all
    uint64_t lastScreenBytes = 0;  // of those, the screen the program left, sent whole at the end
    double seconds = 0;            // wall time from the first frame to the last byte
};

class DoorPlayer final : public vpc::FrameSink {
  public:
    // `clock`: the host's (HostClock), or a test's.
    DoorPlayer(CallerLink& link, const DoorSettings& settings, PaceClock& clock);

    void present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) override;
    // After the program has ended: the text screen it left (4,000 bytes of cells) sent whole,
    // the colours reset and the cursor where the program left it, then at most `drain_s` for the
    // link to carry it.
    void finish(std::span<const uint8_t> textScreen, int cursorRow, int cursorColumn,
                double drain_s);
    // The machine switched off early (the caller gone, a stop, the time limit): colours reset.
    void abandon();

    const DoorFigures& figures() const { return figures_; }
    const AnsiScreenWriter& writer() const { return writer_; }
    static constexpr const char* kHungUp = "the caller hung up";
    // Why the machine was switched off: empty while it was not.
    const std::string& endReason() const { return endReason_; }

    // The cells a machine's display shows now (`cache`: the last picture's, to weigh only the
    // cells that changed).
    static void displayCells(const vpc::Machine& machine, CellScreen& out,
                             PictureCellCache* cache = nullptr);

  private:
    void takeKeys(vpc::Machine& machine, uint64_t frame);
    void keepTime(vpc::Time t);
    void send(const std::string& bytes);

    CallerLink& link_;
    DoorSettings settings_;
    PaceClock& clock_;
    WallClockPacer pacer_;
    AnsiScreenWriter writer_;
    CellScreen target_{};
    PictureCellCache cache_;
    std::string out_;
    std::vector<uint16_t> keys_;
    bool started_ = false;
    double wallStart_s_ = 0, lastWall_s_ = 0, credit_ = 0;
    uint64_t lastKeyFrame_ = 0;
    DoorFigures figures_;
    std::string endReason_;
};

}  // namespace frontends::door
