// Importers of the exit screen (80 x 25 cells of character and attribute, 4,000 bytes): ANSI art
// (.ans, CP437, with its SAUCE record honoured and stripped), a raw 4,000-byte screen (.bin), or
// plain text in one colour. And the way back: a screen written as ANSI art with a SAUCE record.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace packtool {

using TextScreen = std::array<uint8_t, 4000>;

TextScreen importAnsi(const std::filesystem::path& file);
// The bytes of an ANSI file as a screen; every input gives a screen, nothing is refused.
TextScreen ansiToScreen(std::span<const uint8_t> bytes);
// What ansiToScreen could not show of the bytes: characters right of column 80 (art whose SAUCE
// record says it is wider) and rows past the 25th, which are dropped. (Art without such a record
// wraps at 80 columns, as a console does: full rows often rely on it.)
struct AnsiCuts {
    int cellsRight = 0;
    int rowsBelow = 0;
};
AnsiCuts ansiCuts(std::span<const uint8_t> bytes);
// Exactly 4,000 bytes, or an ImportError.
TextScreen importRawScreen(const std::filesystem::path& file);
TextScreen rawScreen(std::span<const uint8_t> bytes, const std::string& name);
// UTF-8 (or ASCII) text: lines wrap at 80 columns, tabs stop every 8, rows past 25 are dropped;
// a character the IBM PC set does not have is refused, naming its line.
TextScreen importPlainText(const std::filesystem::path& file, uint8_t attribute);
TextScreen plainTextScreen(std::span<const uint8_t> bytes, uint8_t attribute,
                           const std::string& name);

// The credits of a SAUCE record at the end of ANSI art: its title, author and group, CP437
// decoded to UTF-8, trailing spaces and NULs dropped; all empty when the bytes have no record.
struct SauceCredits {
    std::string title;
    std::string author;
    std::string group;
};
SauceCredits sauceCredits(std::span<const uint8_t> bytes);
SauceCredits importSauceCredits(const std::filesystem::path& file);

// Reads back through importAnsi to the same screen, except that the five characters a console
// takes as controls (0x09, 0x0A, 0x0D, 0x1A, 0x1B) are written as look-alikes.
std::string exportAnsi(const TextScreen& screen, const std::string& title,
                       const std::string& author = "", const std::string& group = "");

}  // namespace packtool
