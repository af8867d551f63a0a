#include "frontends/door/picture_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace frontends::door {
namespace {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb colourOf(int c) {
    const auto& t = kTextColours[size_t(c)];
    return {float(t[0]), float(t[1]), float(t[2])};
}

float distance2(const Rgb& a, const Rgb& b) {
    const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// A shade's share of foreground dots: light, medium, dark.
constexpr float kShadeShare[3] = {0.25f, 0.5f, 0.75f};
constexpr uint8_t kShades[3] = {kLightShade, kMediumShade, kDarkShade};

Rgb mix(const Rgb& fg, const Rgb& bg, float share) {
    return {fg.r * share + bg.r * (1 - share), fg.g * share + bg.g * (1 - share),
            fg.b * share + bg.b * (1 - share)};
}

struct Choice {
    float cost = std::numeric_limits<float>::max();
    Cell cell;
    void consider(float c, uint8_t character, int fg, int bg) {
        if (c < cost) {
            cost = c;
            cell = {character, uint8_t(fg | bg << 4)};
        }
    }
};

// How many of the shade mixes nearest the cell's mean colour are weighed pixel by pixel.
constexpr int kShadeCandidates = 48;

float distance(const Rgb& a, const Rgb& b) {
    return std::sqrt(distance2(a, b));
}

// The distance summed over the cell's pixels, as a judge sees it, of each way of drawing it:
// each half in each colour exactly (the half blocks and a full block are made of halves); the
// shades, a mix over the whole cell, for the few mixes nearest the cell's mean.
Cell bestCell(const std::array<Rgb, 32>& pixels) {
    float halfCost[2][16] = {};
    for (int c = 0; c < 16; ++c) {
        const Rgb colour = colourOf(c);
        for (int i = 0; i < 32; ++i) halfCost[i / 16][c] += distance(pixels[size_t(i)], colour);
    }
    Choice choice;
    for (int fg = 0; fg < 16; ++fg) {
        choice.consider(halfCost[0][fg] + halfCost[1][fg], kFullBlock, fg, 0);
        for (int bg = 0; bg < 8; ++bg) {
            choice.consider(halfCost[0][fg] + halfCost[1][bg], kUpperHalf, fg, bg);
            choice.consider(halfCost[1][fg] + halfCost[0][bg], kLowerHalf, fg, bg);
        }
    }
    Rgb mean;
    for (const Rgb& p : pixels) mean.r += p.r / 32, mean.g += p.g / 32, mean.b += p.b / 32;
    struct Mix {
        float near;
        int shade, fg, bg;
    };
    std::array<Mix, 3 * 16 * 8> mixes;
    size_t n = 0;
    for (int s = 0; s < 3; ++s) {
        for (int fg = 0; fg < 16; ++fg) {
            for (int bg = 0; bg < 8; ++bg) {
                const Rgb m = mix(colourOf(fg), colourOf(bg), kShadeShare[s]);
                mixes[n++] = {distance2(mean, m), s, fg, bg};
            }
        }
    }
    std::partial_sort(mixes.begin(), mixes.begin() + kShadeCandidates, mixes.end(),
                      [](const Mix& a, const Mix& b) { return a.near < b.near; });
    for (int k = 0; k < kShadeCandidates; ++k) {
        const Mix& m = mixes[size_t(k)];
        const Rgb colour = mix(colourOf(m.fg), colourOf(m.bg), kShadeShare[m.shade]);
        float cost = 0;
        for (const Rgb& p : pixels) cost += distance(p, colour);
        choice.consider(cost, kShades[m.shade], m.fg, m.bg);
    }
    // A full block of a dark colour is a blank on that background: fewer colour changes.
    if (choice.cell.character == kFullBlock && (choice.cell.attribute & 0x0F) < 8) {
        choice.cell = {' ', uint8_t((choice.cell.attribute & 0x0F) << 4)};
    }
    return choice.cell;
}

// Whether the cell at (row, col) covers the same pixels as in the cache.
bool sameCell(std::span<const uint8_t> pixels, const std::vector<uint8_t>& before, int row,
              int col) {
    for (int y = 0; y < 8; ++y) {
        const size_t at = size_t((row * 8 + y) * 320 + col * 4);
        if (std::memcmp(pixels.data() + at, before.data() + at, 4) != 0) return false;
    }
    return true;
}

}  // namespace

void pictureCells(std::span<const uint8_t> pixels, const std::array<uint8_t, 768>& palette,
                  CellScreen& out, PictureCellCache* cache) {
    const bool reuse = cache && cache->pixels.size() == pixels.size() && cache->palette == palette;
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            if (reuse && sameCell(pixels, cache->pixels, row, col)) {
                out[size_t(row * kColumns + col)] = cache->cells[size_t(row * kColumns + col)];
                continue;
            }
            std::array<Rgb, 32> cell;
            for (int y = 0; y < 8; ++y) {
                const uint8_t* line = pixels.data() + (row * 8 + y) * 320 + col * 4;
                for (int x = 0; x < 4; ++x) {
                    const uint8_t* p = &palette[size_t(line[x]) * 3];
                    cell[size_t(y * 4 + x)] = {float(p[0]), float(p[1]), float(p[2])};
                }
            }
            out[size_t(row * kColumns + col)] = bestCell(cell);
        }
    }
    if (cache) {
        cache->pixels.assign(pixels.begin(), pixels.end());
        cache->palette = palette;
        cache->cells = out;
    }
}

std::array<float, 3> cellPixelColour(const Cell& cell, int y) {
    const Rgb fg = colourOf(cell.attribute & 0x0F), bg = colourOf((cell.attribute >> 4) & 7);
    Rgb c = bg;
    switch (cell.character) {
        case kUpperHalf:
            c = y < 4 ? fg : bg;
            break;
        case kLowerHalf:
            c = y < 4 ? bg : fg;
            break;
        case kFullBlock:
            c = fg;
            break;
        case kLightShade:
        case kMediumShade:
        case kDarkShade:
            c = mix(fg, bg, kShadeShare[cell.character - kLightShade]);
            break;
        default:
            break;
    }
    return {c.r, c.g, c.b};
}

}  // namespace frontends::door
