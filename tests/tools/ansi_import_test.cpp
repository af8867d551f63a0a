#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/screen_import.h"
#include "support/scratch_dir.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;

struct Cell {
    uint8_t character;
    uint8_t attribute;
    bool operator==(const Cell&) const = default;
};

Cell at(const TextScreen& s, int row, int col) {
    const size_t i = (size_t(row) * 80 + col) * 2;
    return {s[i], s[i + 1]};
}

TextScreen ansi(const std::string& text) {
    return ansiToScreen(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Where the first 'X' lands.
std::pair<int, int> whereIsX(const TextScreen& s) {
    for (int i = 0; i < 2000; ++i) {
        if (s[i * 2] == 'X') return {i / 80, i % 80};
    }
    return {-1, -1};
}

TEST(AnsiImport, StartsAsAnEmptyGreyScreen) {
    const TextScreen s = ansi("");
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(at(s, i / 80, i % 80), (Cell{' ', 0x07})) << i;
}

struct ColourCase {
    const char* text;
    uint8_t attribute;  // of the 'X'
};

TEST(AnsiImport, ColoursBoldAndBlinkMakeTheAttribute) {
    const ColourCase cases[] = {
        {"X", 0x07},
        {"\x1b[31mX", 0x04},  // red is the PC's colour 4
        {"\x1b[34mX", 0x01},  // blue is 1
        {"\x1b[33mX", 0x06},  // yellow without bold is brown
        {"\x1b[36mX", 0x03},
        {"\x1b[1;33mX", 0x0E},  // bold is the bright foreground
        {"\x1b[1;34mX", 0x09},
        {"\x1b[44;1;37mX", 0x1F},
        {"\x1b[5;42;33mX", 0xA6},  // blink is the attribute's top bit
        {"\x1b[1;5;41;30mX", 0xC8},
        {"\x1b[1;31m\x1b[0mX", 0x07},    // 0 resets everything
        {"\x1b[1;45;31m\x1b[mX", 0x07},  // as does no number
        {"\x1b[1;31m\x1b[0;32mX", 0x02},
        {"\x1b[1;31m\x1b[22mX", 0x04},
        {"\x1b[5;31m\x1b[25mX", 0x04},
        {"\x1b[7;31;46mX", 0x43},  // reverse swaps the colours
        {"\x1b[93mX", 0x0E},
        {"\x1b[104mX", 0x97},
        {"\x1b[31m\x1b[39mX", 0x07},
        {"\x1b[31mA\x1b[32mB\x1b[1mX", 0x0A},  // colours stay until changed
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const TextScreen s = ansi(c.text);
        const auto [row, col] = whereIsX(s);
        ASSERT_GE(row, 0);
        EXPECT_EQ(int(at(s, row, col).attribute), int(c.attribute));
    }
}

struct MoveCase {
    const char* text;
    int row, col;  // of the 'X'
};

TEST(AnsiImport, CursorMovesPlaceTheText) {
    const std::string full(80, '#');
    const MoveCase cases[] = {
        {"\x1b[5;10HX", 4, 9},
        {"\x1b[HX", 0, 0},
        {"abc\x1b[HX", 0, 0},
        {"\x1b[2;3fX", 1, 2},
        {"\x1b[7HX", 6, 0},
        {"\x1b[3BX", 3, 0},
        {"\x1b[BX", 1, 0},
        {"\x1b[10C\x1b[3DX", 0, 7},
        {"\x1b[5;5H\x1b[2AX", 2, 4},
        {"\x1b[2;1H\x1b[9AX", 0, 0},  // up stops at the top
        {"\x1b[200CX", 0, 79},        // right stops at the last column
        {"ab\x1b[9DX", 0, 0},         // left stops at the first
        {"\x1b[3;4H\x1b[s\x1b[10;10Hzz\x1b[uX", 2, 3},
        {"\x1b[1;99HX", 0, 79},
        {"ab\rX", 0, 0},
        {"ab\nX", 1, 0},
        {"ab\r\nX", 1, 0},
        {"\tX", 0, 8},
        {"abcdefgh\tX", 0, 16},
        {"\x1b[1;78H\t\tX", 0, 79},
        {"\x1b[1;80HaX", 1, 0},  // writing the last column wraps at once
        {"\x1b[?7hX", 0, 0},     // private sequences are skipped
        {"\x1b(X", 0, 1},        // an escape without [ is dropped
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(whereIsX(ansi(c.text)), std::make_pair(c.row, c.col));
    }
    // Eighty characters fill a row; the next starts the row below.
    EXPECT_EQ(whereIsX(ansi(full + "X")), std::make_pair(1, 0));
    EXPECT_EQ(whereIsX(ansi(full + "\r\nX")), std::make_pair(2, 0));
}

TEST(AnsiImport, ErasesTheScreenAndLines) {
    TextScreen s = ansi("abc\r\ndef\x1b[44m\x1b[2JX");
    EXPECT_EQ(at(s, 0, 0), (Cell{'X', 0x17}));
    EXPECT_EQ(at(s, 0, 1), (Cell{' ', 0x17}));  // cleared in the colour of the moment
    EXPECT_EQ(at(s, 1, 0), (Cell{' ', 0x17}));
    EXPECT_EQ(at(s, 24, 79), (Cell{' ', 0x17}));

    s = ansi("abcdef\x1b[1;3H\x1b[K");
    EXPECT_EQ(at(s, 0, 1).character, 'b');
    EXPECT_EQ(at(s, 0, 2).character, ' ');
    EXPECT_EQ(at(s, 0, 5).character, ' ');
    s = ansi("abcdef\x1b[1;3H\x1b[1K");
    EXPECT_EQ(at(s, 0, 2).character, ' ');
    EXPECT_EQ(at(s, 0, 3).character, 'd');
}

TEST(AnsiImport, DropsWhatLiesBelowTheLastRow) {
    std::string text;
    for (int row = 0; row < 30; ++row) text += "row " + std::to_string(row) + "\r\n";
    const TextScreen s = ansi(text + "\x1b[40;1H" + "deep");
    EXPECT_EQ(at(s, 24, 4).character, '2');
    EXPECT_EQ(at(s, 24, 5).character, '4');
    EXPECT_EQ(at(s, 0, 4).character, '0');  // nothing scrolled
}

TEST(AnsiImport, StopsAtTheEndOfFileByte) {
    const TextScreen s = ansi(std::string("AB\x1a") + "CD");
    EXPECT_EQ(at(s, 0, 1).character, 'B');
    EXPECT_EQ(at(s, 0, 2).character, ' ');
}

TEST(AnsiImport, ShowsControlGlyphsAsCharacters) {
    const TextScreen s = ansi(std::string("\x01\x03\x00\x7f\xdb", 5));
    EXPECT_EQ(at(s, 0, 0).character, 0x01);
    EXPECT_EQ(at(s, 0, 1).character, 0x03);
    EXPECT_EQ(at(s, 0, 2).character, 0x00);
    EXPECT_EQ(at(s, 0, 3).character, 0x7F);
    EXPECT_EQ(at(s, 0, 4).character, 0xDB);
}

// A SAUCE record for ANSI art `width` columns wide with `comments` comment lines.
std::string sauce(int width, int comments, const std::string& title = "t") {
    std::string r = "SAUCE00" + title;
    r.resize(7 + 35 + 20 + 20 + 8, ' ');
    r += std::string(4, '\0');  // file size
    r += '\x01';
    r += '\x01';
    r += char(width & 0xFF);
    r += char(width >> 8);
    r += std::string(6, '\0');
    r += char(comments);
    r += '\0';
    r.resize(128, '\0');
    return r;
}

TEST(AnsiImport, HonoursAndStripsTheSauceRecord) {
    const std::string art = "\x1b[1;36mHello\r\n\x1b[0mworld";
    const TextScreen plain = ansi(art);
    EXPECT_EQ(ansi(art + "\x1a" + sauce(80, 0)), plain);
    EXPECT_EQ(ansi(art + sauce(80, 0)), plain);  // without the end-of-file byte
    std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
    EXPECT_EQ(ansi(art + "\x1a" + comments + sauce(80, 2)), plain);
    EXPECT_EQ(ansi(art + comments + sauce(80, 2)), plain);

    // A width of 40 wraps the text at column 40.
    const TextScreen narrow = ansi(std::string(45, 'n') + "X" + sauce(40, 0));
    EXPECT_EQ(whereIsX(narrow), std::make_pair(1, 5));
    EXPECT_EQ(at(narrow, 0, 40).character, ' ');
    // A width of 100 keeps the first 80 columns of each row.
    const TextScreen wide = ansi(std::string(95, 'w') + "X" + sauce(100, 0));
    EXPECT_EQ(at(wide, 0, 79).character, 'w');
    EXPECT_EQ(at(wide, 1, 0).character, ' ');
    EXPECT_EQ(whereIsX(ansi(std::string(100, 'w') + "X" + sauce(100, 0))), std::make_pair(1, 0));
    // Something that only looks like a record in its first bytes is text.
    EXPECT_NE(ansi(art + "SAUCE0"), plain);
}

// A screen with every character but the five controls, every attribute, full rows, short rows,
// empty rows, blank cells in colours and a last row that ends in the last column.
TextScreen trickyScreen() {
    TextScreen s{};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    for (int i = 0; i < 2000; ++i) {
        uint8_t c = next();
        if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1A || c == 0x1B) c = 0xB1;
        s[i * 2] = c;
        s[i * 2 + 1] = next();
    }
    for (int i = 0; i < 256; ++i) {  // row 3 onwards: every character once, in order
        const uint8_t c = uint8_t(i);
        s[(240 + i) * 2] =
            (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x1A || c == 0x1B) ? 'x' : c;
        s[(240 + i) * 2 + 1] = uint8_t(255 - i);  // and every attribute
    }
    auto fill = [&](int row, int from, uint8_t ch, uint8_t attr) {
        for (int col = from; col < 80; ++col) {
            s[(row * 80 + col) * 2] = ch;
            s[(row * 80 + col) * 2 + 1] = attr;
        }
    };
    fill(8, 0, ' ', 0x07);    // an empty row
    fill(9, 0, ' ', 0x07);    // and another
    fill(10, 40, ' ', 0x07);  // a short row
    fill(11, 70, ' ', 0x17);  // blank cells in blue
    fill(12, 0, ' ', 0x70);
    fill(13, 79, ' ', 0x07);  // 79 cells
    return s;
}

TextScreen fromText(const std::string& text) {
    return ansiToScreen(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TEST(ExportAnsi, ReadsBackToTheSameScreen) {
    TextScreen empty;
    for (size_t i = 0; i < empty.size(); i += 2) empty[i] = ' ', empty[i + 1] = 0x07;
    TextScreen lastCell = empty;
    lastCell[3998] = 'Z';
    lastCell[3999] = 0x8C;
    TextScreen solid;
    for (size_t i = 0; i < solid.size(); i += 2) solid[i] = 0xDB, solid[i + 1] = 0x8F;
    TextScreen tailBlank = trickyScreen();
    for (int i = 1920; i < 2000; ++i) tailBlank[i * 2] = ' ', tailBlank[i * 2 + 1] = 0x07;

    const std::pair<const char*, TextScreen> cases[] = {
        {"tricky", trickyScreen()},    {"empty", empty},
        {"last cell only", lastCell},  {"solid", solid},
        {"blank last row", tailBlank},
    };
    for (const auto& [name, screen] : cases) {
        SCOPED_TRACE(name);
        const std::string file = exportAnsi(screen, "Night Owl");
        const TextScreen back = fromText(file);
        for (int i = 0; i < 2000; ++i) {
            ASSERT_EQ(at(back, i / 80, i % 80), at(screen, i / 80, i % 80))
                << "row " << i / 80 << " column " << i % 80;
        }
    }
}

TEST(ExportAnsi, WritesControlCharactersAsLookAlikes) {
    TextScreen s = trickyScreen();
    const uint8_t controls[] = {0x09, 0x0A, 0x0D, 0x1A, 0x1B};
    for (int i = 0; i < 5; ++i) s[i * 2] = controls[i];
    const TextScreen back = fromText(exportAnsi(s, ""));
    const uint8_t shown[] = {'o', 0x08, 0x0E, 0x10, 0x11};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(at(back, 0, i), (Cell{shown[i], s[i * 2 + 1]}));
    }
    for (int i = 5; i < 2000; ++i) ASSERT_EQ(at(back, i / 80, i % 80), at(s, i / 80, i % 80));
}

TEST(ExportAnsi, EndsWithASauceRecordCarryingTheTitle) {
    const std::string file = exportAnsi(trickyScreen(), "Night Owl Caf\xc3\xa9 \xe2\x80\x94 exit");
    ASSERT_GT(file.size(), 129u);
    const std::string rec = file.substr(file.size() - 128);
    EXPECT_EQ(rec.substr(0, 7), "SAUCE00");
    // é is 0x82 in the PC's character set; the dash it does not have is a '?'.
    std::string title = "Night Owl Caf\x82 ? exit";
    title.resize(35, ' ');
    EXPECT_EQ(rec.substr(7, 35), title);
    EXPECT_EQ(file[file.size() - 129], '\x1a');
    const uint32_t size = uint8_t(rec[90]) | uint8_t(rec[91]) << 8 | uint8_t(rec[92]) << 16 |
                          uint32_t(uint8_t(rec[93])) << 24;
    EXPECT_EQ(size, file.size() - 129);
    EXPECT_EQ(rec[94], 1);                                    // character data
    EXPECT_EQ(rec[95], 1);                                    // ANSI
    EXPECT_EQ(uint8_t(rec[96]) | uint8_t(rec[97]) << 8, 80);  // width
    EXPECT_EQ(uint8_t(rec[98]) | uint8_t(rec[99]) << 8, 25);  // rows
    EXPECT_EQ(rec[105], 0);                                   // blinking, not bright backgrounds
    // Nothing before the record but the picture: the record is not drawn.
    EXPECT_EQ(file.find('\x1a'), file.size() - 129);
}

// What the screen cannot show is counted for the build's warnings; what it shows by wrapping, as a
// console does, is not.
TEST(AnsiCuts, RowsPastTheBottomAndColumnsPastTheRightAreCounted) {
    auto cutsOf = [](const std::string& text) {
        return ansiCuts(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    };
    std::string rows30;
    for (int i = 0; i < 30; ++i) rows30 += "row " + std::to_string(i) + "\r\n";
    std::string fullRows;  // rows of all 80 columns, relying on the wrap
    for (int i = 0; i < 25; ++i) fullRows += std::string(80, char('a' + i % 26));
    std::string blanksBelow = "top\r\n";
    for (int i = 0; i < 40; ++i) blanksBelow += "   \r\n";
    const std::string wide = std::string(100, 'w') + "\r\n" + std::string(90, 'v') + "\r\n";
    struct Case {
        const char* name;
        std::string text;
        int cellsRight, rowsBelow;
    };
    const Case cases[] = {
        {"30 rows", rows30, 0, 5},
        {"25 full rows", fullRows, 0, 0},
        {"blank rows below", blanksBelow, 0, 0},
        {"a record 100 wide", wide + "\x1a" + sauce(100, 0), 30, 0},
        {"no record: wraps", wide, 0, 0},
        {"cursor moved below", "\x1b[30;1HX", 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnsiCuts cuts = cutsOf(c.text);
        EXPECT_EQ(cuts.cellsRight, c.cellsRight);
        EXPECT_EQ(cuts.rowsBelow, c.rowsBelow);
    }
}

class ScreenFiles : public ScratchDir {};

TEST_F(ScreenFiles, ImportsAnsiFromAFile) {
    const std::string art = "\x1b[1;33;44mOwl\x1b[0m" + std::string("\x1a") + sauce(80, 0);
    EXPECT_EQ(importAnsi(write("exit.ans", art)), fromText(art));
    EXPECT_THROW(importAnsi(dir_ / "none.ans"), ImportError);
}

TEST_F(ScreenFiles, RawScreenIsExactlyFourThousandBytes) {
    std::string raw(4000, '\0');
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = char(i * 31 + 7);
    const TextScreen s = importRawScreen(write("exit.bin", raw));
    EXPECT_EQ(std::string(s.begin(), s.end()), raw);
    for (size_t size : {0, 1, 3999, 4001, 4000 + 128}) {
        SCOPED_TRACE(size);
        const fs::path p = write("bad.bin", std::string(size, 'x'));
        try {
            importRawScreen(p);
            ADD_FAILURE() << "accepted";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.file(), p.string());
            EXPECT_NE(std::string(e.what()).find("is " + std::to_string(size) + " bytes"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("exactly 4000"), std::string::npos);
        }
    }
}

TEST_F(ScreenFiles, PlainTextTakesUtf8InOneColour) {
    const std::string text =
        "\xef\xbb\xbfHello\r\n"                   // a byte-order mark, CR LF
        "Caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x88\n"  // é ░ █
        "a\tb\n" +
        std::string(85, 'w') + "\n" + "end";
    const TextScreen s = importPlainText(write("exit.txt", text), 0x1E);
    EXPECT_EQ(at(s, 0, 0), (Cell{'H', 0x1E}));
    EXPECT_EQ(at(s, 0, 5), (Cell{' ', 0x1E}));  // the whole screen in the one colour
    EXPECT_EQ(at(s, 1, 3).character, 0x82);
    EXPECT_EQ(at(s, 1, 5).character, 0xB0);
    EXPECT_EQ(at(s, 1, 6).character, 0xDB);
    EXPECT_EQ(at(s, 2, 8).character, 'b');
    EXPECT_EQ(at(s, 3, 79).character, 'w');
    EXPECT_EQ(at(s, 4, 4).character, 'w');  // a long line wraps
    EXPECT_EQ(at(s, 4, 5).character, ' ');
    EXPECT_EQ(at(s, 5, 0).character, 'e');
    EXPECT_EQ(at(s, 24, 79), (Cell{' ', 0x1E}));

    const std::pair<std::string, std::string> bad[] = {
        {"ok\n\xe2\x98\x83", "line 2: U+2603"},  // a snowman
        {"\xff", "line 1 is not UTF-8"},
        {"a\n\nb\xc3", "line 3 is not UTF-8"},
        {"\xc0\xaf", "not UTF-8"},  // overlong
        {std::string("\x01", 1), "U+0001"},
    };
    for (const auto& [content, words] : bad) {
        SCOPED_TRACE(words);
        try {
            importPlainText(write("bad.txt", content), 0x07);
            ADD_FAILURE() << "accepted";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
        }
    }
}

uint32_t be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint8_t(b[at + 1]) << 16 | uint8_t(b[at + 2]) << 8 |
           uint8_t(b[at + 3]);
}

TEST_F(ScreenFiles, AnsiloveRendersTheExportAtEightyByTwentyFive) {
    if (std::system("command -v ansilove >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ansilove is not installed";
    }
    const fs::path in = write("exit.ans", exportAnsi(trickyScreen(), "Night Owl"));
    const fs::path out = dir_ / "exit.png";
    const std::string command =
        "ansilove -o '" + out.string() + "' '" + in.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream png(out, std::ios::binary);
    std::string head(24, '\0');
    ASSERT_TRUE(png.read(head.data(), 24));
    EXPECT_EQ(head.substr(1, 3), "PNG");
    EXPECT_EQ(head.substr(12, 4), "IHDR");
    // Eight pixels a column and sixteen a row: every row in place, none added by a wrap.
    EXPECT_EQ(be32(head, 16), 640u);
    EXPECT_EQ(be32(head, 20), 400u);
}

TEST_F(ScreenFiles, AnsiloveDrawsTheExitScreenAsWeReadIt) {
    if (std::system("command -v ansilove >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "ansilove is not installed";
    }
    // Rendered by another reader, the shipped screen and our reading of it written back out
    // give the same picture.
    const fs::path original = fs::path(DIALTONE_SOURCE_DIR) / "assets-src/screen/exit.ans";
    const fs::path ours = write("ours.ans", exportAnsi(importAnsi(original), "The Night Owl BBS"));
    auto render = [&](const fs::path& in, const char* png) {
        const fs::path out = dir_ / png;
        const std::string command =
            "ansilove -o '" + out.string() + "' '" + in.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream f(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string a = render(original, "original.png");
    ASSERT_GT(a.size(), 100u);
    EXPECT_TRUE(a == render(ours, "ours.png"));
}

}  // namespace
}  // namespace packtool

namespace packtool {
namespace {

std::string rowText(const TextScreen& s, int row) {
    std::string text;
    for (int col = 0; col < 80; ++col) text += char(s[(row * 80 + col) * 2]);
    return text;
}

TEST(DefaultExitScreen, HoldsTheBoardAndLeavesTheLastRowsToThePrompt) {
    const TextScreen s = importAnsi(fs::path(DIALTONE_SOURCE_DIR) / "assets-src/screen/exit.ans");
    for (int row = 23; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            ASSERT_EQ(at(s, row, col), (Cell{' ', 0x07})) << row << "," << col;
        }
    }
    std::string all;
    for (int row = 0; row < 23; ++row) all += rowText(s, row) + "\n";
    for (const char* fact : {"Wes Harlan", "Dee", "(555) 013-2400", "14,400 baud, 8N1", "two nodes",
                             "24 hours", "850 MB of files", "door games", "message echoes",
                             "1:234/56", "open all night, every night"}) {
        EXPECT_NE(all.find(fact), std::string::npos) << fact;
    }
    int blocks = 0, colours = 0;
    bool seen[256] = {};
    for (int i = 0; i < 2000; ++i) {
        const uint8_t c = s[i * 2];
        blocks += c == 0xDB || c == 0xDC || c == 0xDF;
        if (!seen[s[i * 2 + 1]]) seen[s[i * 2 + 1]] = true, ++colours;
    }
    EXPECT_GT(blocks, 150) << "the logo is drawn in block characters";
    EXPECT_GT(colours, 8);
    // What the pack tool writes back out is the same screen.
    const std::string again = exportAnsi(s, "The Night Owl BBS");
    EXPECT_EQ(fromText(again), s);
}

}  // namespace
}  // namespace packtool
