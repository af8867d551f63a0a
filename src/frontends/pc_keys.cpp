#include "frontends/pc_keys.h"

namespace frontends {
namespace {

// PC scan codes (set 1) by USB HID usage: letters a-z are usages 4-29, digits 1-0 are 30-39.
constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kDigits[10] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};

struct Special {
    int usage;
    uint8_t scan;
    uint8_t ascii;
};
constexpr Special kSpecial[] = {
    {40, 0x1C, 0x0D},  // Enter
    {41, 0x01, 0x1B},  // Escape
    {42, 0x0E, 0x08},  // Backspace
    {43, 0x0F, 0x09},  // Tab
    {44, 0x39, 0x20},  // Space
    {45, 0x0C, '-'},  {46, 0x0D, '='}, {47, 0x1A, '['},  {48, 0x1B, ']'},
    {49, 0x2B, '\\'}, {51, 0x27, ';'}, {52, 0x28, '\''}, {53, 0x29, '`'},
    {54, 0x33, ','},  {55, 0x34, '.'}, {56, 0x35, '/'},  {58, 0x3B, 0},
    {59, 0x3C, 0},    {60, 0x3D, 0},   {61, 0x3E, 0},    {62, 0x3F, 0},  // F1-F5
    {63, 0x40, 0},    {64, 0x41, 0},   {65, 0x42, 0},    {66, 0x43, 0},
    {67, 0x44, 0},  // F6-F10
    {74, 0x47, 0},    {75, 0x49, 0},   {76, 0x53, 0},    {77, 0x4F, 0},
    {78, 0x51, 0},                                                       // Home..PgDn
    {79, 0x4D, 0},    {80, 0x4B, 0},   {81, 0x50, 0},    {82, 0x48, 0},  // arrows
};

}  // namespace

std::optional<uint16_t> biosKeyFor(int scancode, char character, bool shift) {
    uint8_t scan = 0;
    uint8_t ascii = uint8_t(character);
    if (scancode >= 4 && scancode <= 29) {
        scan = kLetters[scancode - 4];
        if (!ascii) ascii = uint8_t((shift ? 'A' : 'a') + (scancode - 4));
    } else if (scancode >= 30 && scancode <= 39) {
        scan = kDigits[scancode - 30];
        if (!ascii && !shift) ascii = uint8_t(scancode == 39 ? '0' : '1' + (scancode - 30));
    } else {
        for (const Special& s : kSpecial) {
            if (s.usage == scancode) {
                scan = s.scan;
                if (!ascii) ascii = s.ascii;
            }
        }
    }
    if (!scan) return std::nullopt;
    return uint16_t(scan << 8 | ascii);
}

std::optional<uint16_t> biosKeyForTyped(uint8_t c) {
    int usage = 0;
    if (c >= 'a' && c <= 'z') usage = 4 + (c - 'a');
    if (c >= 'A' && c <= 'Z') usage = 4 + (c - 'A');
    if (c >= '1' && c <= '9') usage = 30 + (c - '1');
    if (c == '0') usage = 39;
    if (c == ' ') usage = 44;
    if (c == '\r' || c == '\n') usage = 40;
    if (c == 0x1B) usage = 41;
    const char character = c == '\n' ? '\r' : char(c);
    return biosKeyFor(usage, character, c >= 'A' && c <= 'Z');
}

}  // namespace frontends
