// The door's cells: the colour choice of a picture's cells, and the writer that brings a caller's
// screen to new cells with only the changes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "door_test_rig.h"
#include "frontends/door/ansi_screen_writer.h"
#include "frontends/door/picture_cells.h"

namespace {

using namespace frontends::door;

// A picture of 16 palette entries set to the 16 text colours, every pixel given by `colourAt`.
template <typename F>
void textColourPicture(std::vector<uint8_t>& pixels, std::array<uint8_t, 768>& palette,
                       F colourAt) {
    palette.fill(0);
    for (int c = 0; c < 16; ++c) {
        for (int k = 0; k < 3; ++k) palette[size_t(c * 3 + k)] = kTextColours[size_t(c)][size_t(k)];
    }
    pixels.resize(64000);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) pixels[size_t(y * 320 + x)] = uint8_t(colourAt(x, y));
    }
}

// The colour distance of drawing `cell` summed over the 4 x 8 pixels at cell (col, row).
double cellError(const Cell& cell, const std::vector<uint8_t>& pixels,
                 const std::array<uint8_t, 768>& palette, int col, int row) {
    double e = 0;
    for (int y = 0; y < 8; ++y) {
        const auto c = cellPixelColour(cell, y);
        for (int x = 0; x < 4; ++x) {
            const uint8_t* p =
                &palette[size_t(pixels[size_t((row * 8 + y) * 320 + col * 4 + x)]) * 3];
            double d2 = 0;
            for (int k = 0; k < 3; ++k) d2 += (p[k] - c[size_t(k)]) * (p[k] - c[size_t(k)]);
            e += std::sqrt(d2);
        }
    }
    return e;
}

TEST(PictureCells, TextColouredHalvesComeOutExact) {
    struct Case {
        const char* what;
        int top, bottom;
    } const cases[] = {
        {"one dark colour", 1, 1},   {"one bright colour", 14, 14}, {"bright over dark", 12, 2},
        {"dark over bright", 4, 11}, {"bright over black", 15, 0},  {"two dark colours", 6, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels;
        std::array<uint8_t, 768> palette;
        textColourPicture(pixels, palette,
                          [&](int, int y) { return y % 8 < 4 ? c.top : c.bottom; });
        CellScreen cells;
        pictureCells(pixels, palette, cells);
        for (int i = 0; i < kCells; i += 397) {
            EXPECT_EQ(cellError(cells[size_t(i)], pixels, palette, i % 80, i / 80), 0.0)
                << c.what << ": cell " << i << " char " << int(cells[size_t(i)].character)
                << " attr " << int(cells[size_t(i)].attribute);
        }
    }
}

// Two bright colours cannot share a cell (the background has only the eight dark ones): the
// nearest way is taken, never an exact one that does not exist.
TEST(PictureCells, EachCellIsTheNearestOfEveryWayToDrawIt) {
    std::mt19937 random(7);
    std::vector<uint8_t> pixels(64000);
    std::array<uint8_t, 768> palette;
    for (auto& v : palette) v = uint8_t(random());
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Some cells of one colour, some of two halves, some of noise.
            const int cell = (y / 8) * 80 + x / 4;
            const int kind = cell % 3;
            pixels[size_t(y * 320 + x)] = uint8_t(kind == 0   ? cell
                                                  : kind == 1 ? cell + (y % 8 < 4) * 7
                                                              : int(random()));
        }
    }
    CellScreen cells;
    pictureCells(pixels, palette, cells);
    const uint8_t characters[] = {' ',         kFullBlock,   kUpperHalf, kLowerHalf,
                                  kLightShade, kMediumShade, kDarkShade};
    for (int i = 0; i < kCells; i += 13) {
        const int col = i % 80, row = i / 80;
        double best = 1e30;
        for (const uint8_t ch : characters) {
            for (int fg = 0; fg < 16; ++fg) {
                for (int bg = 0; bg < 8; ++bg) {
                    best = std::min(
                        best, cellError({ch, uint8_t(fg | bg << 4)}, pixels, palette, col, row));
                }
            }
        }
        EXPECT_NEAR(cellError(cells[size_t(i)], pixels, palette, col, row), best,
                    best * 1e-4 + 1e-3)
            << "cell " << i;
    }
}

CellScreen randomScreen(std::mt19937& random, int changes, const CellScreen& from) {
    CellScreen s = from;
    const uint8_t characters[] = {' ',  'A',  kUpperHalf, kLowerHalf, kFullBlock, kLightShade,
                                  0x10, 0x00, 0x1B,       0x0D,       0xFF,       0xC4};
    for (int k = 0; k < changes; ++k) {
        s[random() % kCells] = {characters[random() % sizeof characters], uint8_t(random())};
    }
    return s;
}

// What the terminal shows equals the target, seen as a caller sees it, but for the bottom right
// cell the writer leaves alone.
void expectShows(const door_test::BbsScreen& screen, const CellScreen& target, const char* what) {
    for (int i = 0; i < kCells - 1; ++i) {
        Cell want = target[size_t(i)];
        want.character = AnsiScreenWriter::characterToSend(want.character);
        ASSERT_EQ(visibleForm(screen.cells[size_t(i)]), visibleForm(want))
            << what << ": cell " << i;
    }
}

TEST(AnsiScreenWriter, BringsTheScreenToEveryTargetWithOnlyBbsEscapes) {
    std::mt19937 random(11);
    AnsiScreenWriter writer;
    door_test::BbsScreen screen;
    std::string out;
    writer.start(out);
    CellScreen target{};
    target.fill(Cell{' ', 0x07});
    for (const int changes : {2000, 1, 30, 0, 700, 5, 4000}) {
        target = randomScreen(random, changes, target);
        const size_t before = out.size();
        ASSERT_TRUE(writer.update(target, SIZE_MAX, out));
        screen.feed(out.substr(before));
        expectShows(screen, target, "after an update");
        EXPECT_EQ(writer.differingCells(target), 0);
        // Nothing changed: nothing is sent.
        const size_t settled = out.size();
        ASSERT_TRUE(writer.update(target, SIZE_MAX, out));
        EXPECT_EQ(out.size(), settled);
    }
}

TEST(AnsiScreenWriter, ABudgetCutsBetweenCellsAndTheRestFollows) {
    std::mt19937 random(5);
    AnsiScreenWriter writer;
    door_test::BbsScreen screen;
    std::string out;
    writer.start(out);
    screen.feed(out);
    const CellScreen blank = [] {
        CellScreen s;
        s.fill(Cell{' ', 0x07});
        return s;
    }();
    const CellScreen target = randomScreen(random, 3000, blank);
    int calls = 0;
    for (;;) {
        std::string piece;
        const bool done = writer.update(target, 97, piece);
        EXPECT_LE(piece.size(), 97u);
        screen.feed(piece);  // every piece stands on its own: no escape is cut
        ++calls;
        if (done) break;
        ASSERT_LT(calls, 1000);
    }
    EXPECT_GT(calls, 10);
    expectShows(screen, target, "after the pieces");
}

TEST(AnsiScreenWriter, OnlyTheChangedCellsAreSent) {
    AnsiScreenWriter writer;
    std::string out;
    writer.start(out);
    CellScreen target;
    target.fill(Cell{kUpperHalf, 0x1E});
    out.clear();
    writer.update(target, SIZE_MAX, out);
    const size_t whole = out.size();
    target[1000] = {kLowerHalf, 0x1E};
    out.clear();
    writer.update(target, SIZE_MAX, out);
    EXPECT_EQ(out, "\x1b[13;41H\xdc");
    EXPECT_GT(whole, 1999u);
}

TEST(AnsiScreenWriter, FinishResetsTheColoursAndPlacesTheCursor) {
    AnsiScreenWriter writer;
    std::string out;
    writer.finish(23, 0, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[24;1H");
}

}  // namespace
