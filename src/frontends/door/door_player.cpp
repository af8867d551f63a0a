/*
 * Plays the machine's display to the caller, frame by frame. For each frame, present first takes
 * keys and looks for a reason to end, then keeps the wall clock, and only then gives the writer as
 * many bytes as the link's credit allows. target_ is the picture wanted and the writer knows what
 * was sent, so whatever is left over carries on into later frames. At the end, finish sends the
 * program's text screen whole, while abandon only resets the colours.
 */
#include "frontends/door/door_player.h"

#include <algorithm>

#include "frontends/door/picture_cells.h"
#include "vpc/machine.h"

namespace frontends::door {
namespace {

// One BIOS timer tick: 65,536 PIT clocks.
constexpr double kTick_s = 65536.0 / 1193182.0;
// Keys a caller types faster than one every few frames are dropped: the show looks at the
// keyboard only for a key waiting, and a flood must not grow the machine's queue.
constexpr uint64_t kFramesPerKey = 4;

}  // namespace

DoorPlayer::DoorPlayer(CallerLink& link, const DoorSettings& settings, PaceClock& clock)
    : link_(link), settings_(settings), clock_(clock), pacer_(false, settings.startAt) {
    target_.fill(Cell{' ', 0x07});
}

void DoorPlayer::displayCells(const vpc::Machine& machine, CellScreen& out,
                              PictureCellCache* cache) {
    const uint8_t* memory = machine.memory().data();
    if (machine.vga().mode() == 0x13) {
        std::array<uint8_t, 768> palette{};
        const auto& dac = machine.vga().dac();
        // The DAC's 6-bit components widened so that 63 becomes 255.
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(dac[i] << 2 | dac[i] >> 4);
        pictureCells({memory + vpc::kGraphicsBase, 64000}, palette, out, cache);
        return;
    }
    const uint8_t* cells = memory + vpc::kTextBase;
    for (size_t i = 0; i < out.size(); ++i) out[i] = {cells[i * 2], cells[i * 2 + 1]};
}

void DoorPlayer::send(const std::string& bytes) {
    if (bytes.empty()) return;
    link_.send(bytes);
    figures_.bytes += bytes.size();
    figures_.seconds = clock_.now_ms() / 1000 - wallStart_s_;
}

void DoorPlayer::takeKeys(vpc::Machine& machine, uint64_t frame) {
    keys_.clear();
    const bool here = link_.poll(keys_);
    if (!here) endReason_ = kHungUp;
    if (settings_.stop && *settings_.stop) endReason_ = "stopped by a signal";
    // The limit counts only once keepTime has set wallStart_s_. When several reasons hold at once,
    // the last one checked is kept.
    if (started_ && settings_.timeLimit_s > 0 &&
        clock_.now_ms() / 1000 - wallStart_s_ >= settings_.timeLimit_s) {
        endReason_ = "the caller's time was up";
    }
    if (!endReason_.empty()) throw vpc::PowerOff{};
    // Only the first key of a batch is pressed and the rest are dropped. After a key at frame 10
    // the next is taken at frame 14 or later.
    if (!keys_.empty() && (lastKeyFrame_ == 0 || frame >= lastKeyFrame_ + kFramesPerKey)) {
        machine.pressKey(machine.now(), keys_.front());
        lastKeyFrame_ = frame;
    }
}

void DoorPlayer::keepTime(vpc::Time t) {
    pacer_.keepTo(t, clock_);
    const double now = clock_.now_ms() / 1000;
    if (!started_) {
        started_ = true;
        // Set before the opening is sent, because send measures its seconds from here.
        wallStart_s_ = lastWall_s_ = now;
        std::string opening;
        writer_.start(opening);
        send(opening);
        return;
    }
    const double rate = double(settings_.baud) / kBitsPerByte;
    // At 1,000,000 baud the rate is 100,000 bytes a second and the cap about 5,492 bytes. At 2400
    // baud a tick carries only about 13, so the floor of 16 applies.
    credit_ = std::min(credit_ + (now - lastWall_s_) * rate, std::max(rate * kTick_s, 16.0));
    lastWall_s_ = now;
}

void DoorPlayer::present(vpc::Machine& machine, uint64_t frame, vpc::Time t, bool changed) {
    takeKeys(machine, frame);
    keepTime(t);
    bool newPicture = false;
    if (changed || frame == 0 || figures_.pictures == 0) {
        CellScreen cells;
        displayCells(machine, cells, &cache_);
        for (size_t i = 0; i < cells.size() && !newPicture; ++i) {
            // Compared as seen: a blank whose foreground alone changed does not make a new
            // picture.
            newPicture = visibleForm(cells[i]) != visibleForm(target_[i]);
        }
        target_ = cells;
    }
    if (newPicture) ++figures_.pictures;
    // Checked on unchanged frames too, so that cells left over from an earlier frame still go out.
    bool whole = writer_.differingCells(target_) == 0;
    if (!whole && link_.ready()) {
        out_.clear();
        whole = writer_.update(target_, size_t(credit_), out_);
        // The writer keeps within the budget, so the credit cannot fall below zero.
        credit_ -= double(out_.size());
        send(out_);
    }
    if (newPicture && !whole) ++figures_.skipped;
}

void DoorPlayer::finish(std::span<const uint8_t> textScreen, int cursorRow, int cursorColumn,
                        double drain_s) {
    // A text screen shorter than 4,000 bytes leaves the remaining cells as the last frame had
    // them.
    for (size_t i = 0; i < target_.size() && i * 2 + 1 < textScreen.size(); ++i) {
        target_[i] = {textScreen[i * 2], textScreen[i * 2 + 1]};
    }
    out_.clear();
    // If no frame was presented, the screen has not been cleared yet and the writer's record of it
    // would not hold.
    if (!started_) writer_.start(out_);
    // The budget is unlimited here: credit no longer counts, and the drain below gives the link
    // its time.
    writer_.update(target_, SIZE_MAX, out_);
    writer_.finish(std::min(cursorRow, kRows - 1), std::min(cursorColumn, kColumns - 1), out_);
    send(out_);
    figures_.lastScreenBytes = out_.size();
    link_.drain(drain_s);
    figures_.seconds = clock_.now_ms() / 1000 - wallStart_s_;
}

void DoorPlayer::abandon() {
    send("\x1b[0m");
    link_.drain(1.0);
}

}  // namespace frontends::door
