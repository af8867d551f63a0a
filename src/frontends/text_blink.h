// The text mode's blink, as the VGA keeps it, for every sink that shows the display: the cursor
// is on for 16 display frames and off for 16, blinking characters shown for 32 and hidden for
// 32. The blink is the only change a text screen makes without a write, so a sink that draws
// only changed pictures draws a text screen again at each of its edges too.
#pragma once

#include <cstdint>

#include "vpc/machine.h"

namespace frontends {

constexpr uint64_t kCursorBlinkFrames = 16;
constexpr uint64_t kCharacterBlinkFrames = 32;

constexpr bool cursorShown(uint64_t frame) {
    return (frame / kCursorBlinkFrames) % 2 == 0;
}
constexpr bool blinkingCharactersShown(uint64_t frame) {
    return (frame / kCharacterBlinkFrames) % 2 == 0;
}
// A frame where a text screen's blink may change it (every character blink is a cursor one).
constexpr bool blinkEdge(uint64_t frame) {
    return frame % kCursorBlinkFrames == 0;
}
// The first blink edge after `frame`.
constexpr uint64_t nextBlinkEdge(uint64_t frame) {
    return (frame / kCursorBlinkFrames + 1) * kCursorBlinkFrames;
}
// True when the display in `frame` may differ from the one before without any write: a text
// mode at a blink edge (mode 13h has no blink).
inline bool displayBlinks(const vpc::Machine& machine, uint64_t frame) {
    return machine.vga().mode() != 0x13 && blinkEdge(frame);
}

}  // namespace frontends
