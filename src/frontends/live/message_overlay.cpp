#include "frontends/live/message_overlay.h"

#include <algorithm>

#include "frontends/vga_font.h"
#include "pack/cp437.h"

namespace frontends {
namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr int kMargin = 4;  // around the text, in font pixels

// The characters of a UTF-8 line, each as its bytes.
std::vector<std::string> characters(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(line[i]);
        if (lead >= 0xF0) {
            n = 4;
        } else if (lead >= 0xE0) {
            n = 3;
        } else if (lead >= 0xC0) {
            n = 2;
        }
        n = std::min(n, line.size() - i);
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

// The CP437 glyph of one UTF-8 character; '?' for what the set lacks.
uint8_t glyphOf(const std::string& ch) {
    const auto b = [&](size_t i) { return char32_t(static_cast<unsigned char>(ch[i])); };
    char32_t cp = b(0);
    if (ch.size() == 2) cp = ((cp & 0x1F) << 6) | (b(1) & 0x3F);
    if (ch.size() == 3) cp = ((cp & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (ch.size() == 4) {
        cp = ((cp & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    if (cp < 0x20) return '?';
    const int c = pack::unicodeToCp437(cp);
    return c < 0 ? uint8_t('?') : uint8_t(c);
}

uint32_t pixel(const PixelLayout& l, uint8_t r, uint8_t g, uint8_t b) {
    return l.alwaysSet | (uint32_t(r) << l.redShift) | (uint32_t(g) << l.greenShift) |
           (uint32_t(b) << l.blueShift);
}

// A quarter of the colour: the picture still shows through the band, darkly.
uint32_t darkened(const PixelLayout& l, uint32_t p) {
    const auto part = [&](int shift) { return ((p >> shift) & 0xFF) / 4; };
    return pixel(l, uint8_t(part(l.redShift)), uint8_t(part(l.greenShift)),
                 uint8_t(part(l.blueShift)));
}

}  // namespace

std::vector<std::string> wrapText(const std::string& text, int columns) {
    std::vector<std::string> lines;
    columns = std::max(columns, 1);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::vector<std::string> chars = characters(text.substr(start, end - start));
        while (chars.size() > size_t(columns)) {
            size_t cut = size_t(columns);
            for (size_t k = size_t(columns); k > 0; --k) {
                if (chars[k] == " ") {
                    cut = k;
                    break;
                }
            }
            std::string line;
            for (size_t k = 0; k < cut; ++k) line += chars[k];
            lines.push_back(line);
            const size_t next = cut < chars.size() && chars[cut] == " " ? cut + 1 : cut;
            chars.erase(chars.begin(), chars.begin() + long(next));
        }
        std::string line;
        for (const auto& c : chars) line += c;
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int overlayScale(int width) {
    return width >= 800 ? 2 : 1;
}

void drawMessageOverlay(const std::string& text, const PixelLayout& layout, uint32_t* pixels,
                        int pitch, int w, int h, int maxLines) {
    const int scale = overlayScale(w);
    const int columns = (w / scale - 2 * kMargin) / kGlyphWidth;
    const int fit = (h / scale - 2 * kMargin) / kGlyphHeight;
    if (columns < 1 || fit < 1) return;
    std::vector<std::string> lines = wrapText(text, columns);
    const int shown = std::min({int(lines.size()), std::max(maxLines, 1), fit});
    if (int(lines.size()) > shown) {
        const int more = int(lines.size()) - shown + 1;
        lines.resize(size_t(shown));
        lines.back() = "... and " + std::to_string(more) + " more lines";
    }
    const int bandHeight = (shown * kGlyphHeight + 2 * kMargin) * scale;
    const int top = h - bandHeight;
    for (int y = top; y < h; ++y) {
        uint32_t* row = pixels + size_t(y) * pitch;
        for (int x = 0; x < w; ++x) row[x] = darkened(layout, row[x]);
    }
    const uint32_t white = pixel(layout, 255, 255, 255);
    for (int n = 0; n < shown; ++n) {
        const std::vector<std::string> chars = characters(lines[size_t(n)]);
        for (size_t c = 0; c < chars.size(); ++c) {
            const uint8_t* glyph = kVgaFont[glyphOf(chars[c])];
            const int x0 = (kMargin + int(c) * kGlyphWidth) * scale;
            const int y0 = top + (kMargin + n * kGlyphHeight) * scale;
            for (int gy = 0; gy < kGlyphHeight * scale; ++gy) {
                const uint8_t bits = glyph[gy / scale];
                uint32_t* row = pixels + size_t(y0 + gy) * pitch;
                for (int gx = 0; gx < kGlyphWidth * scale && x0 + gx < w; ++gx) {
                    if (bits & (0x80 >> (gx / scale))) row[x0 + gx] = white;
                }
            }
        }
    }
}

}  // namespace frontends
