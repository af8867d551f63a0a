// A 320 x 200 picture as 80 x 25 cells of half blocks, a full block, blanks and the three
// shades in the 16 text colours: each cell covers 4 x 8 pixels, and of every way a cell can be
// drawn (the upper half in one colour and the lower in another, one colour, or a shade's mix of
// two) the one nearest the pixels it covers is taken: the least colour distance summed over its
// pixels, as the eye (and a judge) compares them. Only the colours of the picture as it stands
// count, so each palette change (a fade's every step too) is followed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "frontends/door/door_cells.h"

namespace frontends::door {

// The last picture's pixels, palette and cells: a cell whose pixels and colours are as they were
// keeps its choice without weighing it again.
struct PictureCellCache {
    std::vector<uint8_t> pixels;
    std::array<uint8_t, 768> palette{};
    CellScreen cells{};
};

// `pixels`: 64,000 palette indices, row-major; `palette`: 8-bit RGB of each index.
void pictureCells(std::span<const uint8_t> pixels, const std::array<uint8_t, 768>& palette,
                  CellScreen& out, PictureCellCache* cache = nullptr);

// The RGB a cell shows at the pixel (x 0-3, y 0-7) it covers, a shade's dots seen as their mix:
// what the colour choice aims at, and what a judge of the door's output compares.
std::array<float, 3> cellPixelColour(const Cell& cell, int y);

}  // namespace frontends::door
