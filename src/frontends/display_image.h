// The picture the display shows: mode 13h as 320 x 200 pixels, text mode as 720 x 400 (80 x 25
// cells of 9 x 16 pixels, the ninth column repeating the eighth for the line-drawing characters
// C0h-DFh, as the VGA does), with the cursor and blinking characters as they stand in the given
// display frame. As colour indices with their palette (what the VGA holds), or as RGB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vpc/machine.h"

namespace frontends {

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> index;          // width * height
    std::array<uint8_t, 768> palette{};  // 8-bit RGB of each index
    bool operator==(const IndexedImage&) const = default;
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

// Text mode uses the first 16 indices (the attribute colours), mode 13h all 256.
void displayIndexed(const vpc::Machine& machine, uint64_t frame, IndexedImage& out);
void renderDisplay(const vpc::Machine& machine, uint64_t frame, RgbImage& out);
// Nearest-neighbour scaling to exactly width x height.
void scaleImage(const RgbImage& in, int width, int height, RgbImage& out);

}  // namespace frontends
