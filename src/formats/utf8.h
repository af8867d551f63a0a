// UTF-8, as text a pack carries (its title) must be: each code point in its shortest form, no
// surrogates, nothing past U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// The length of the valid UTF-8 sequence at text[at] (at < size) and its code point, or 0 when
// no valid sequence starts there.
inline size_t utf8SequenceAt(const char* text, size_t size, size_t at, uint32_t& codePoint) {
    const auto byte = [&](size_t i) { return uint8_t(text[at + i]); };
    const uint8_t lead = byte(0);
    size_t length = 0;
    uint32_t shortest = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, shortest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, shortest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, shortest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > size) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    if (codePoint < shortest || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The offset of the first byte that is not part of a valid UTF-8 sequence, or `size` when all
// of the text is valid.
inline size_t firstInvalidUtf8(const char* text, size_t size) {
    for (size_t at = 0; at < size;) {
        uint32_t codePoint = 0;
        const size_t length = utf8SequenceAt(text, size, at, codePoint);
        if (length == 0) return at;
        at += length;
    }
    return size;
}

}  // namespace formats
