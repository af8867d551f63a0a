// The pack palette: 256 colours of 6-bit red, green and blue. Read from a GIMP palette (.gpl),
// a JASC palette (.pal) or a raw 768-byte table of 6-bit values, and written as a .gpl. Entries
// 0-15 are always the 16 standard text colours, which the exit screen and the DOS prompt use.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace packtool {

using Palette = std::array<uint8_t, 768>;  // 256 x (r, g, b), each 0-63

// The text colours 0 black, 1 blue (0, 0, 42) ... 6 brown (42, 21, 0) ... 15 white.
extern const uint8_t kTextColours[16][3];

// 8-bit colour components to the DAC's 6 bits and back: v8 >> 2, and (v6 << 2) | (v6 >> 4),
// so that a palette written and read again is the same.
inline uint8_t to6(uint8_t v8) {
    return static_cast<uint8_t>(v8 >> 2);
}
inline uint8_t to8(uint8_t v6) {
    return static_cast<uint8_t>((v6 << 2) | (v6 >> 4));
}

// Throws ImportError naming the file. Fewer than 256 entries leave the rest black.
Palette readPaletteFile(const std::filesystem::path& file);
Palette paletteFromBytes(const std::vector<uint8_t>& bytes, const std::string& name);
// Sets entries 0-15 to the text colours; adds a warning naming `source` and each entry that
// held another colour.
void forceTextColours(Palette& palette, const std::string& source,
                      std::vector<std::string>& warnings);
// The GIMP palette text of `palette`, 8-bit components as to8 gives them.
std::string gimpPaletteText(const Palette& palette, const std::string& name);

}  // namespace packtool
