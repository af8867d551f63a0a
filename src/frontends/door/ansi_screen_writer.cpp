#include "frontends/door/ansi_screen_writer.h"

#include <algorithm>
#include <cstdint>

namespace frontends::door {
namespace {

// The bottom right cell is never written: on many terminals a character there scrolls the screen.
constexpr int kLastWritable = kCells - 2;

// Unchanged cells up to this many are sent again rather than moving the cursor past them.
constexpr int kMaxRewrite = 4;

bool isBlank(uint8_t c) {
    return c == ' ' || c == 0x00 || c == 0xFF;
}

// Which colour bits a cell shows: a blank only its background. (A full block's background is
// left as it is given: in some fonts the block does not fill its cell.)
int caredBits(const Cell& cell) {
    return isBlank(cell.character) ? 0x70 : 0xFF;
}

void appendCursor(int row, int column, std::string& out) {
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

}  // namespace

Cell visibleForm(const Cell& cell) {
    if (isBlank(cell.character)) return {' ', uint8_t(cell.attribute & 0x70)};
    return cell;
}

uint8_t AnsiScreenWriter::characterToSend(uint8_t c) {
    switch (c) {
        case 0x00:
            return ' ';
        case 0x05:  // an answerback query on some terminals
            return '*';
        case 0x07:
            return 0xF9;  // bullet
        case 0x08:
        case 0x0A:
            return 0xDB;  // inverse bullet, inverse circle
        case 0x09:
            return 'o';
        case 0x0C:
            return '+';
        case 0x0D:
        case 0x0E:
        case 0x0F:
            return '*';  // notes, sun: CR, shift-out and shift-in
        case 0x11:
            return '<';  // left triangle: XON
        case 0x13:
            return '!';  // double exclamation: XOFF
        case 0x18:
            return '^';  // up arrow: CAN ends an escape
        case 0x1A:
            return '>';  // right arrow: SUB ends an escape, and a file at its SAUCE record
        case 0x1B:
            return '<';  // left arrow
        case 0x7F:
            return '^';  // house
        default:
            return c;
    }
}

void AnsiScreenWriter::start(std::string& out) {
    out += "\x1b[0m\x1b[2J\x1b[1;1H";
    shown_.fill(visibleForm(Cell{' ', 0x07}));
    state_ = State{0, 0, -1};
}

void AnsiScreenWriter::appendColours(State& state, const Cell& cell, std::string& out) {
    const int cared = caredBits(cell);
    int want = cell.attribute;
    if (state.attribute >= 0) want = (want & cared) | (state.attribute & ~cared & 0xFF);
    if (state.attribute == want) return;
    const int fg = want & 0x0F, bg = (want >> 4) & 7;
    const bool bold = fg >= 8, blink = (want & 0x80) != 0;
    const int had = state.attribute;
    // Boldness and blink go off only with a reset, which takes every colour with it.
    const bool reset = had < 0 || ((had & 0x08) && !bold) || ((had & 0x80) && !blink);
    std::string codes = reset ? "0" : "";
    auto add = [&codes](int code) {
        if (!codes.empty()) codes += ';';
        codes += std::to_string(code);
    };
    if (bold && (reset || !(had & 0x08))) add(1);
    if (blink && (reset || !(had & 0x80))) add(5);
    if (reset || (had & 7) != (fg & 7)) add(30 + ansiColour(fg));
    if (reset || ((had >> 4) & 7) != bg) add(40 + ansiColour(bg));
    out += "\x1b[" + codes + "m";
    state.attribute = want;
}

void AnsiScreenWriter::appendCell(State& state, int index, const Cell& cell, std::string& out) {
    const int row = index / kColumns, column = index % kColumns;
    if (state.row != row || state.column != column) appendCursor(row, column, out);
    appendColours(state, cell, out);
    const uint8_t sent = characterToSend(cell.character);
    out += char(sent);
    state.row = row;
    state.column = column + 1;
    // Terminals differ after the last column, and on whether a glyph of the control range moves
    // the cursor: the next cell is placed afresh.
    if (state.column == kColumns || sent < 0x20) state.row = state.column = -1;
}

bool AnsiScreenWriter::update(const CellScreen& target, size_t budget, std::string& out) {
    const size_t limit = budget > SIZE_MAX - out.size() ? SIZE_MAX : out.size() + budget;
    std::string piece;
    for (int n = 0; n <= kLastWritable; ++n) {
        const int i = (resume_ + n) % (kLastWritable + 1);
        const Cell want = visibleForm(target[size_t(i)]);
        if (shown_[size_t(i)] == want) continue;
        State next = state_;
        piece.clear();
        // A short run of unchanged cells on the same row is sent again when that is cheaper than
        // moving the cursor over it and needs no colour change.
        const int row = i / kColumns, gap = i % kColumns - state_.column;
        if (state_.row == row && gap > 0 && gap <= kMaxRewrite) {
            bool plain = true;
            for (int k = i - gap; k < i && plain; ++k) {
                const Cell& c = shown_[size_t(k)];
                plain = (c.attribute & caredBits(c)) == (state_.attribute & caredBits(c));
            }
            for (int k = i - gap; plain && k < i; ++k)
                appendCell(next, k, shown_[size_t(k)], piece);
        }
        appendCell(next, i, want, piece);
        if (out.size() + piece.size() > limit) {
            resume_ = i;
            return false;
        }
        out += piece;
        state_ = next;
        shown_[size_t(i)] = want;
    }
    resume_ = 0;
    return true;
}

int AnsiScreenWriter::differingCells(const CellScreen& target) const {
    int n = 0;
    for (int i = 0; i <= kLastWritable; ++i)
        n += shown_[size_t(i)] != visibleForm(target[size_t(i)]);
    return n;
}

void AnsiScreenWriter::pad(size_t bytes, std::string& out) {
    const int row = std::max(state_.row, 0), column = state_.row < 0 ? 0 : state_.column;
    std::string move;
    appendCursor(row, column, move);
    if (move.size() > bytes) return;
    for (size_t n = move.size(); n <= bytes; n += move.size()) out += move;
    state_.row = row;
    state_.column = column;
}

void AnsiScreenWriter::finish(int row, int column, std::string& out) {
    out += "\x1b[0m";
    appendCursor(row, column, out);
    state_ = State{row, column, -1};
}

}  // namespace frontends::door
