// Keys of a web page as the PC's BIOS stores them: a KeyboardEvent's `code` (the physical key,
// e.g. "KeyA", "Space", "F5") gives the scan code, its `key` (the character the layout types,
// e.g. "a", "A", "!") the character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace frontends {

// The USB HID usage of a physical key as a browser names it (0 for keys the PC keyboard lacks).
int hidUsageForBrowserCode(std::string_view code);

// Keys the PC keyboard does not have give nothing.
std::optional<uint16_t> biosKeyForBrowser(std::string_view code, std::string_view key, bool shift);

}  // namespace frontends
