#include "output/terminal_text.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/utf8.h"

namespace output {
namespace {

size_t sequenceAt(std::string_view s, size_t at, uint32_t& cp) {
    return formats::utf8SequenceAt(s.data(), s.size(), at, cp);
}

}  // namespace

size_t invalidUtf8At(std::string_view text) {
    const size_t at = formats::firstInvalidUtf8(text.data(), text.size());
    return at == text.size() ? std::string_view::npos : at;
}

namespace {

// Appends the escaped form of `text` to `out` while it stays within `limit` bytes, one whole
// character or escape at a time; returns how much of `text` it took.
size_t escapeInto(std::string_view text, std::string& out, size_t limit) {
    char buf[12];
    size_t at = 0;
    while (at < text.size()) {
        uint32_t cp = 0;
        const size_t n = sequenceAt(text, at, cp);
        std::string_view piece;
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(uint8_t(text[at])));
            piece = buf;
        } else if (cp == 0x1B) {
            piece = "\\e";
        } else if (cp == '\\') {
            piece = "\\\\";
        } else if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(cp));
            piece = buf;
        } else if (cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(cp));
            piece = buf;
        } else {
            piece = text.substr(at, n);
        }
        if (out.size() + piece.size() > limit) break;
        out.append(piece);
        at += n == 0 ? 1 : n;
    }
    return at;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    escapeInto(text, out, std::string::npos);
    return out;
}

std::string printableMessage(std::string_view text, size_t limit) {
    std::string out;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        std::string printed;
        const size_t taken = escapeInto(line, printed, limit);
        if (taken < line.size()) {
            printed += " ... (" + std::to_string(line.size() - taken) + " more bytes)";
        }
        out += printed;
        if (end == text.size()) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

}  // namespace output
