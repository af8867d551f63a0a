// What a caller's terminal shows: 80 x 25 cells of a CP437 character and a PC text attribute
// (foreground 0-15 in the low nibble, background 0-7 in bits 4-6, blink in bit 7), the way colour
// text memory holds them, and the 16 colours a BBS terminal draws them in.
#pragma once

#include <array>
#include <cstdint>

namespace frontends::door {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kCells = kColumns * kRows;

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
    bool operator==(const Cell&) const = default;
};

using CellScreen = std::array<Cell, kCells>;

// The characters the pictures are drawn with.
constexpr uint8_t kUpperHalf = 0xDF;
constexpr uint8_t kLowerHalf = 0xDC;
constexpr uint8_t kFullBlock = 0xDB;
constexpr uint8_t kLightShade = 0xB0;
constexpr uint8_t kMediumShade = 0xB1;
constexpr uint8_t kDarkShade = 0xB2;

// The 16 text colours as a BBS terminal draws them (the PC's text palette), 8-bit RGB.
inline constexpr std::array<std::array<uint8_t, 3>, 16> kTextColours{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// ANSI numbers colours red-green-blue from the low bit, the PC blue-green-red: SGR 30 + this.
constexpr int ansiColour(int pcColour) {
    constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kOrder[pcColour & 7];
}

}  // namespace frontends::door
