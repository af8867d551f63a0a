#include "output/terminal_text.h"

#include <cstdint>
#include <cstdio>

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
