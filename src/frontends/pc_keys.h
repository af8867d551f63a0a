// Host keys as the PC's BIOS stores them: scan code in the high byte, character in the low.
#pragma once

#include <cstdint>
#include <optional>

namespace frontends {

// `scancode` is a USB HID usage (as SDL reports it), `character` the ASCII the key types (0 for
// none), `shift` whether Shift is held. Keys the PC keyboard does not have give nothing.
std::optional<uint16_t> biosKeyFor(int scancode, char character, bool shift);

// The key a terminal's typed byte stands for (US layout): letters, digits, Space, Enter (CR or
// LF) and Esc; other bytes give nothing.
std::optional<uint16_t> biosKeyForTyped(uint8_t c);

}  // namespace frontends
