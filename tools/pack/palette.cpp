#include "palette.h"

#include <cstdio>
#include <sstream>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "png_io.h"

namespace packtool {

const uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

namespace {

// Lines of "r g b [name]" with 8-bit values, after `skip` header lines; '#' starts a comment.
void readTextEntries(const std::string& text, const std::string& name, int skip, bool gimp,
                     Palette& out) {
    std::istringstream in(text);
    std::string line;
    int line_number = 0;
    int entry = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line_number <= skip) continue;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        if (gimp &&
            (line.rfind("Name:", first) == first || line.rfind("Columns:", first) == first)) {
            continue;
        }
        int r = -1, g = -1, b = -1;
        if (std::sscanf(line.c_str(), "%d %d %d", &r, &g, &b) != 3 || r < 0 || g < 0 || b < 0 ||
            r > 255 || g > 255 || b > 255) {
            throw ImportError(name, "line " + std::to_string(line_number) +
                                        ": expected three numbers 0-255 (red green blue)");
        }
        if (entry == 256) {
            throw ImportError(name, "more than 256 colours; a pack palette holds 256");
        }
        out[entry * 3] = to6(static_cast<uint8_t>(r));
        out[entry * 3 + 1] = to6(static_cast<uint8_t>(g));
        out[entry * 3 + 2] = to6(static_cast<uint8_t>(b));
        ++entry;
    }
    if (entry == 0) throw ImportError(name, "the palette holds no colours");
}

}  // namespace

Palette readPaletteFile(const std::filesystem::path& file) {
    return paletteFromBytes(readBytes(file, kMaxPaletteFileBytes, "a palette file"), file.string());
}

Palette paletteFromBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    const std::string text(bytes.begin(), bytes.end());
    Palette p{};
    if (text.rfind("GIMP Palette", 0) == 0) {
        readTextEntries(text, name, 1, true, p);
        return p;
    }
    if (text.rfind("JASC-PAL", 0) == 0) {
        // JASC-PAL, a version line, the count, then the entries.
        readTextEntries(text, name, 3, false, p);
        return p;
    }
    if (bytes.size() == 768) {
        for (size_t i = 0; i < 768; ++i) {
            if (bytes[i] > 63) {
                throw ImportError(name, "byte " + std::to_string(i) + " is " +
                                            std::to_string(bytes[i]) +
                                            "; a raw palette holds 6-bit values (0-63)");
            }
            p[i] = bytes[i];
        }
        return p;
    }
    throw ImportError(name,
                      "not a palette: expected a GIMP palette, a JASC palette or 768 raw bytes");
}

void forceTextColours(Palette& palette, const std::string& source,
                      std::vector<std::string>& warnings) {
    std::string changed;
    for (int i = 0; i < 16; ++i) {
        bool same = true;
        for (int c = 0; c < 3; ++c) same = same && palette[i * 3 + c] == kTextColours[i][c];
        if (same) continue;
        char text[80];
        std::snprintf(text, sizeof text, "%s%d (%d, %d, %d)", changed.empty() ? "" : ", ", i,
                      palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
        changed += text;
        for (int c = 0; c < 3; ++c) palette[i * 3 + c] = kTextColours[i][c];
    }
    if (!changed.empty()) {
        warnings.push_back(
            source + ": entries 0-15 are the text colours; these were set to them: " + changed);
    }
}

std::string gimpPaletteText(const Palette& palette, const std::string& name) {
    // The name is one line of the file: a control character in it (a title's line break) would
    // end it early; each becomes a space.
    std::string oneLine = name;
    for (char& c : oneLine) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    std::string out = "GIMP Palette\nName: " + oneLine + "\nColumns: 16\n#\n";
    for (int i = 0; i < 256; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%3d %3d %3d\tentry %d\n", to8(palette[i * 3]),
                      to8(palette[i * 3 + 1]), to8(palette[i * 3 + 2]), i);
        out += line;
    }
    return out;
}

}  // namespace packtool
