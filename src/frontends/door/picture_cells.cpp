#include "frontends/door/picture_cells.h"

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

// The colour of `from` (the first `count` of the 16) nearest to `mean`, and its squared distance.
int nearest(const Rgb& mean, int count, float& cost) {
    int best = 0;
    cost = std::numeric_limits<float>::max();
    for (int c = 0; c < count; ++c) {
        const float d = distance2(mean, colourOf(c));
        if (d < cost) cost = d, best = c;
    }
    return best;
}

// The squared error over the cell's pixels is the sum over each part of its pixel count times the
// squared distance of the part's mean to the colour drawn there, plus what no colour changes: so
// only the means of the two halves decide.
Cell bestCell(const Rgb& top, const Rgb& bottom) {
    Choice choice;
    float topFg, topBg, bottomFg, bottomBg;
    const int tf = nearest(top, 16, topFg), tb = nearest(top, 8, topBg);
    const int bf = nearest(bottom, 16, bottomFg), bb = nearest(bottom, 8, bottomBg);
    choice.consider(16 * (topFg + bottomBg), kUpperHalf, tf, bb);
    choice.consider(16 * (bottomFg + topBg), kLowerHalf, bf, tb);
    // One colour or a mix over the whole cell: the halves' difference is then error too.
    const Rgb mean{(top.r + bottom.r) / 2, (top.g + bottom.g) / 2, (top.b + bottom.b) / 2};
    const float spread = 8 * distance2(top, bottom);
    for (int c = 0; c < 16; ++c) {
        choice.consider(32 * distance2(mean, colourOf(c)) + spread, kFullBlock, c, 0);
    }
    for (int s = 0; s < 3; ++s) {
        for (int fg = 0; fg < 16; ++fg) {
            for (int bg = 0; bg < 8; ++bg) {
                const float d = distance2(mean, mix(colourOf(fg), colourOf(bg), kShadeShare[s]));
                choice.consider(32 * d + spread, kShades[s], fg, bg);
            }
        }
    }
    // A full block of a dark colour is a blank on that background: fewer colour changes.
    if (choice.cell.character == kFullBlock && (choice.cell.attribute & 0x0F) < 8) {
        choice.cell = {' ', uint8_t((choice.cell.attribute & 0x0F) << 4)};
    }
    return choice.cell;
}

}  // namespace

void pictureCells(std::span<const uint8_t> pixels, const std::array<uint8_t, 768>& palette,
                  CellScreen& out) {
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            Rgb half[2];
            for (int y = 0; y < 8; ++y) {
                const uint8_t* line = pixels.data() + (row * 8 + y) * 320 + col * 4;
                Rgb& sum = half[y / 4];
                for (int x = 0; x < 4; ++x) {
                    const uint8_t* p = &palette[size_t(line[x]) * 3];
                    sum.r += p[0], sum.g += p[1], sum.b += p[2];
                }
            }
            for (Rgb& h : half) h = {h.r / 16, h.g / 16, h.b / 16};
            out[size_t(row * kColumns + col)] = bestCell(half[0], half[1]);
        }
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
