#include "output/terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace output {
namespace {

// The length of the valid UTF-8 sequence at `at` and its code point, or 0 when there is none.
size_t sequenceAt(std::string_view s, size_t at, uint32_t& cp) {
    const auto b = [&](size_t i) { return uint8_t(s[at + i]); };
    const uint8_t c = b(0);
    size_t n = 0;
    uint32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

size_t invalidUtf8At(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, at, cp);
        if (n == 0) return at;
        at += n;
    }
    return std::string_view::npos;
}

std::string printable(std::string_view text) {
    std::string out;
    char buf[12];
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, at, cp);
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(uint8_t(text[at])));
            out += buf;
            ++at;
            continue;
        }
        if (cp == 0x1B) {
            out += "\\e";
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(cp));
            out += buf;
        } else if (cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
            out += buf;
        } else {
            out.append(text.substr(at, n));
        }
        at += n;
    }
    return out;
}

}  // namespace output
