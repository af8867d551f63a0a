// Brings a caller's screen from what it shows to a new set of cells, sending only the cells that
// differ, in CP437 bytes and the escapes every BBS terminal knows: cursor position (CUP), erase
// (ED) and SGR 0, 1 and 5 with colours 30-37 and 40-47. The writer remembers what the caller's
// screen holds, the colours in force and where the cursor stands, so that each change costs as
// few bytes as it can.
#pragma once

#include <cstddef>
#include <string>

#include "frontends/door/door_cells.h"

namespace frontends::door {

class AnsiScreenWriter {
  public:
    // Resets the colours and clears the screen: the caller's screen is then blank.
    void start(std::string& out);
    // Appends the changes that bring the caller's screen to `target`, stopping before the byte
    // that would pass `budget` bytes of `out`'s growth. True when every change went; otherwise the
    // rest waits for the next call (the cells sent are remembered as sent), which starts where
    // this one stopped.
    bool update(const CellScreen& target, size_t budget, std::string& out);
    // How many cells differ from what the caller's screen shows.
    int differingCells(const CellScreen& target) const;
    // At most `bytes` bytes that change nothing on the screen (the cursor placed where it stands),
    // for a file whose bytes keep the time.
    void pad(size_t bytes, std::string& out);
    // The colours reset and the cursor at (row, column), counted from 0: the board's text goes on
    // from there.
    void finish(int row, int column, std::string& out);

    const CellScreen& shown() const { return shown_; }

    // The character sent for a cell: a control code that terminals act on is sent as a printable
    // character that looks like it (NUL as a blank).
    static uint8_t characterToSend(uint8_t character);

  private:
    // What one cell costs from the current state, and that state after it.
    struct State {
        int row = -1, column = -1;  // -1: unknown (after the last column, or at the start)
        int attribute = -1;         // the SGR in force, as an attribute; -1: unknown
    };
    static void appendCell(State& state, int index, const Cell& cell, std::string& out);
    static void appendColours(State& state, const Cell& cell, std::string& out);

    CellScreen shown_{};
    State state_;
    // Where an update cut short stopped: the next one starts there, so that on a slow link every
    // part of the screen gets its turn.
    int resume_ = 0;
};

// Cells that look the same compare equal: a blank's foreground, blink and boldness do not show.
Cell visibleForm(const Cell& cell);

}  // namespace frontends::door
