// The exit screen from ANSI art, a raw screen or plain text, and back to ANSI art.
//
// ANSI art is read the way a DOS console driver shows it: CP437 bytes written at a cursor that
// wraps at the right edge at once, CR, LF (which also returns to column 0, so that art saved with
// bare line feeds reads as drawn), tabs every 8 columns, and the escape sequences
// ESC [ params final for colours (m), cursor moves (A B C D H f s u) and erasing (J K). A SAUCE
// record at the end (128 bytes from "SAUCE00", maybe after a "COMNT" block and the 0x1A
// end-of-file byte) gives the width the art was drawn at and is not part of the picture.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "importers/screen_import.h"
#include "input_limits.h"
#include "pack/cp437.h"

namespace packtool {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kBlankAttribute = 0x07;  // light grey on black, as the console starts
constexpr uint32_t kSauceBytes = 128;
constexpr int kMaxCursor = 9999;

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) and the PC's
// attribute colours (black, blue, green, cyan, red, magenta, brown, grey) swap red and blue;
// the table is its own inverse.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Cursor {
    int row = 0;
    int col = 0;
};

class Console {
  public:
    explicit Console(int width) : width_(width) { clear(kBlankAttribute); }

    void write(std::span<const uint8_t> text) {
        size_t i = 0;
        while (i < text.size()) {
            const uint8_t c = text[i++];
            if (c == 0x1B) {
                if (i < text.size() && text[i] == '[') i = sequence(text, i + 1);
                continue;
            }
            switch (c) {
                case '\r':
                    at_.col = 0;
                    break;
                case '\n':
                    at_.col = 0;
                    down(1);
                    break;
                case '\t':
                    at_.col = std::min((at_.col / 8 + 1) * 8, width_ - 1);
                    break;
                default:
                    put(c);
                    break;
            }
        }
    }

    const TextScreen& screen() const { return cells_; }
    const AnsiCuts& cuts() const { return cuts_; }

  private:
    uint8_t attribute() const {
        const uint8_t fg = reverse_ ? background_ : foreground_;
        const uint8_t bg = reverse_ ? foreground_ : background_;
        return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | (bold_ ? 0x08 : 0) | fg);
    }

    void put(uint8_t c) {
        // What the screen cannot show is counted, so that the import can say so.
        if (at_.row >= kRows && c != ' ')
            cuts_.rowsBelow = std::max(cuts_.rowsBelow, at_.row - kRows + 1);
        if (at_.col >= kColumns && c != ' ') ++cuts_.cellsRight;
        if (at_.row < kRows && at_.col < kColumns) {
            const size_t cell = (static_cast<size_t>(at_.row) * kColumns + at_.col) * 2;
            cells_[cell] = c;
            cells_[cell + 1] = attribute();
        }
        if (++at_.col >= width_) {  // the console wraps as soon as the last column is written
            at_.col = 0;
            down(1);
        }
    }

    void down(int n) { at_.row = std::min(at_.row + n, kMaxCursor); }

    void erase(int from, int to) {  // cells [from, to) in reading order
        for (int i = std::max(from, 0); i < std::min(to, kColumns * kRows); ++i) {
            cells_[i * 2] = ' ';
            cells_[i * 2 + 1] = attribute();
        }
    }

    void clear(uint8_t attr) {
        for (size_t i = 0; i < cells_.size(); i += 2) {
            cells_[i] = ' ';
            cells_[i + 1] = attr;
        }
    }

    // Reads the sequence after ESC [ from `i`; returns where the text goes on.
    size_t sequence(std::span<const uint8_t> text, size_t i) {
        int params[16] = {};
        int count = 0;
        bool digits = false;
        bool priv = false;
        for (; i < text.size(); ++i) {
            const uint8_t c = text[i];
            if (c >= '0' && c <= '9') {
                if (count < 16)
                    params[count] = std::min(params[count] * 10 + (c - '0'), kMaxCursor);
                digits = true;
            } else if (c == ';') {
                if (count < 16) ++count;
                digits = false;
            } else if (c >= 0x3C && c <= 0x3F) {
                priv = true;
            } else if (c >= 0x20 && c <= 0x2F) {
                // intermediate bytes: none of ours uses them
            } else if (c >= 0x40 && c <= 0x7E) {
                const int n = std::min(count + (digits || count > 0 ? 1 : 0), 16);
                if (!priv) apply(c, params, n);
                return i + 1;
            } else {
                return i;  // not a sequence after all: the byte is text again
            }
        }
        return i;
    }

    void apply(uint8_t final, const int* p, int n) {
        const int first = n > 0 ? p[0] : 0;
        const int by = std::max(first, 1);
        switch (final) {
            case 'A':
                at_.row = std::max(at_.row - by, 0);
                break;
            case 'B':
                down(by);
                break;
            case 'C':
                at_.col = std::min(at_.col + by, width_ - 1);
                break;
            case 'D':
                at_.col = std::max(std::min(at_.col, width_ - 1) - by, 0);
                break;
            case 'H':
            case 'f':
                at_.row = std::max(first, 1) - 1;
                at_.col = std::min(std::max(n > 1 ? p[1] : 0, 1), width_) - 1;
                break;
            case 's':
                saved_ = at_;
                break;
            case 'u':
                at_ = saved_;
                break;
            case 'J': {
                const int here = std::min(at_.row, kRows) * kColumns + std::min(at_.col, kColumns);
                if (first == 0) erase(here, kColumns * kRows);
                if (first == 1) erase(0, here + 1);
                if (first == 2) {
                    clear(attribute());
                    at_ = Cursor{};
                }
                break;
            }
            case 'K': {
                if (at_.row >= kRows) break;
                const int start = at_.row * kColumns;
                const int col = std::min(at_.col, kColumns);
                if (first == 0) erase(start + col, start + kColumns);
                if (first == 1) erase(start, start + col + 1);
                if (first == 2) erase(start, start + kColumns);
                break;
            }
            case 'm':
                if (n == 0) reset();
                for (int k = 0; k < n; ++k) sgr(p[k]);
                break;
            default:
                break;
        }
    }

    void reset() {
        foreground_ = 7;
        background_ = 0;
        bold_ = blink_ = reverse_ = false;
    }

    void sgr(int code) {
        if (code == 0)
            reset();
        else if (code == 1)
            bold_ = true;
        else if (code == 22)
            bold_ = false;
        else if (code == 5 || code == 6)
            blink_ = true;
        else if (code == 25)
            blink_ = false;
        else if (code == 7)
            reverse_ = true;
        else if (code == 27)
            reverse_ = false;
        else if (code >= 30 && code <= 37)
            foreground_ = kAnsiToPc[code - 30];
        else if (code == 39)
            foreground_ = 7;
        else if (code >= 40 && code <= 47)
            background_ = kAnsiToPc[code - 40];
        else if (code == 49)
            background_ = 0;
        else if (code >= 90 && code <= 97) {
            foreground_ = kAnsiToPc[code - 90];
            bold_ = true;
        } else if (code >= 100 && code <= 107) {
            background_ = kAnsiToPc[code - 100];
            blink_ = true;  // a bright background is the blink bit of the attribute
        }
    }

    int width_;
    AnsiCuts cuts_;
    TextScreen cells_{};
    Cursor at_;
    Cursor saved_;
    uint8_t foreground_ = 7;
    uint8_t background_ = 0;
    bool bold_ = false;
    bool blink_ = false;
    bool reverse_ = false;
};

// The picture bytes of an ANSI file and the width it was drawn at, SAUCE and EOF removed.
struct AnsiContent {
    std::span<const uint8_t> text;
    int width = kColumns;
};

AnsiContent splitSauce(std::span<const uint8_t> bytes) {
    AnsiContent content{bytes, kColumns};
    if (bytes.size() >= kSauceBytes) {
        const size_t sauce = bytes.size() - kSauceBytes;
        if (std::memcmp(&bytes[sauce], "SAUCE00", 7) == 0) {
            size_t end = sauce;
            const size_t comments = bytes[sauce + 104];
            const size_t commentBytes = 5 + 64 * comments;
            if (comments > 0 && sauce >= commentBytes &&
                std::memcmp(&bytes[sauce - commentBytes], "COMNT", 5) == 0) {
                end = sauce - commentBytes;
            }
            content.text = bytes.first(end);
            const uint8_t dataType = bytes[sauce + 94];
            const uint8_t fileType = bytes[sauce + 95];
            const int width = bytes[sauce + 96] | (bytes[sauce + 97] << 8);
            if (dataType == 1 && fileType <= 2 && width > 0) content.width = width;
        }
    }
    // Text ends at the first end-of-file byte, as DOS's TYPE stops there.
    const auto eof = std::find(content.text.begin(), content.text.end(), uint8_t{0x1A});
    content.text = content.text.first(static_cast<size_t>(eof - content.text.begin()));
    return content;
}

// Decodes one UTF-8 sequence at `i`; returns the code point or -1 when the bytes are not UTF-8.
long decodeUtf8(std::span<const uint8_t> s, size_t& i) {
    const uint8_t lead = s[i++];
    if (lead < 0x80) return lead;
    int more = 0;
    long cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        more = 1, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        more = 2, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        more = 3, cp = lead & 0x07;
    else
        return -1;
    for (int k = 0; k < more; ++k) {
        if (i >= s.size() || (s[i] & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (s[i++] & 0x3F);
    }
    const long least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return cp;
}

// Characters a console takes as controls, and the look-alikes written for them instead.
uint8_t printable(uint8_t c) {
    switch (c) {
        case 0x09:
            return 'o';  // white circle
        case 0x0A:
            return 0x08;  // inverse circle -> inverse bullet
        case 0x0D:
            return 0x0E;  // note -> double note
        case 0x1A:
            return 0x10;  // right arrow -> right triangle
        case 0x1B:
            return 0x11;  // left arrow -> left triangle
        default:
            return c;
    }
}

std::string sgrFor(uint8_t attr) {
    std::string s = "\x1b[0";
    if (attr & 0x08) s += ";1";
    if (attr & 0x80) s += ";5";
    s += ";3" + std::to_string(kAnsiToPc[attr & 0x07]);
    s += ";4" + std::to_string(kAnsiToPc[(attr >> 4) & 0x07]);
    return s + "m";
}

void putField(std::string& out, const std::string& text, size_t width, char fill) {
    std::string field;
    std::span<const uint8_t> s(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    for (size_t i = 0; i < s.size() && field.size() < width;) {
        const long cp = decodeUtf8(s, i);
        const int c = cp < 0 ? -1 : pack::unicodeToCp437(static_cast<char32_t>(cp));
        field += static_cast<char>(c < 0x20 ? '?' : c);
    }
    field.resize(width, fill);
    out += field;
}

void putWord(std::string& out, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A SAUCE field: fixed-width CP437, padded with spaces (or NULs, as some editors write).
std::string sauceField(std::span<const uint8_t> field) {
    size_t end = field.size();
    while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == 0)) --end;
    std::string out;
    for (size_t i = 0; i < end; ++i) {
        const char32_t cp = pack::cp437ToUnicode(field[i]);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

SauceCredits sauceCredits(std::span<const uint8_t> bytes) {
    SauceCredits credits;
    if (bytes.size() < kSauceBytes) return credits;
    const auto sauce = bytes.subspan(bytes.size() - kSauceBytes);
    if (std::memcmp(sauce.data(), "SAUCE00", 7) != 0) return credits;
    credits.title = sauceField(sauce.subspan(7, 35));
    credits.author = sauceField(sauce.subspan(42, 20));
    credits.group = sauceField(sauce.subspan(62, 20));
    return credits;
}

SauceCredits importSauceCredits(const std::filesystem::path& file) {
    return sauceCredits(readBytes(file, kMaxScreenFileBytes));
}

TextScreen ansiToScreen(std::span<const uint8_t> bytes) {
    const AnsiContent content = splitSauce(bytes);
    Console console(content.width);
    console.write(content.text);
    return console.screen();
}

AnsiCuts ansiCuts(std::span<const uint8_t> bytes) {
    const AnsiContent content = splitSauce(bytes);
    Console console(content.width);
    console.write(content.text);
    return console.cuts();
}

TextScreen importAnsi(const std::filesystem::path& file) {
    return ansiToScreen(readBytes(file, kMaxScreenFileBytes));
}

TextScreen importRawScreen(const std::filesystem::path& file) {
    return rawScreen(readBytes(file, kMaxScreenFileBytes), file.string());
}

TextScreen rawScreen(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() != std::tuple_size_v<TextScreen>) {
        throw ImportError(name, "is " + std::to_string(bytes.size()) +
                                    " bytes; a raw screen is exactly 4000 (80 x 25 "
                                    "cells of character and attribute)");
    }
    TextScreen screen{};
    std::copy(bytes.begin(), bytes.end(), screen.begin());
    return screen;
}

TextScreen importPlainText(const std::filesystem::path& file, uint8_t attribute) {
    return plainTextScreen(readBytes(file, kMaxScreenFileBytes), attribute, file.string());
}

TextScreen plainTextScreen(std::span<const uint8_t> bytes, uint8_t attribute,
                           const std::string& name) {
    TextScreen screen{};
    for (size_t i = 0; i < screen.size(); i += 2) {
        screen[i] = ' ';
        screen[i + 1] = attribute;
    }
    std::span<const uint8_t> s(bytes);
    size_t i = s.size() >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
    int row = 0, col = 0, line = 1;
    while (i < s.size()) {
        const long cp = decodeUtf8(s, i);
        if (cp < 0) throw ImportError(name, "line " + std::to_string(line) + " is not UTF-8");
        if (cp == '\r') continue;
        if (cp == '\n') {
            ++line, ++row, col = 0;
            continue;
        }
        if (cp == '\t') {
            col = (col / 8 + 1) * 8;
            if (col >= kColumns) ++row, col = 0;
            continue;
        }
        const int c = pack::unicodeToCp437(static_cast<char32_t>(cp));
        if (c < 0 || cp < 0x20) {
            char code[24];
            std::snprintf(code, sizeof code, "U+%04lX", cp);
            throw ImportError(name, "line " + std::to_string(line) + ": " + code +
                                        " has no character in the IBM PC set");
        }
        if (col >= kColumns) ++row, col = 0;
        if (row < kRows)
            screen[(static_cast<size_t>(row) * kColumns + col) * 2] = static_cast<uint8_t>(c);
        ++col;
    }
    return screen;
}

std::string exportAnsi(const TextScreen& screen, const std::string& title,
                       const std::string& author, const std::string& group) {
    // The last column of a row that is not a blank of the starting colour, or -1.
    auto rowEnd = [&](int row) {
        int last = kColumns - 1;
        for (; last >= 0; --last) {
            const size_t cell = (static_cast<size_t>(row) * kColumns + last) * 2;
            if (screen[cell] != ' ' || screen[cell + 1] != kBlankAttribute) break;
        }
        return last;
    };
    std::string out = "\x1b[0m";
    uint8_t current = kBlankAttribute;
    int lastRow = kRows - 1;
    while (lastRow >= 0 && rowEnd(lastRow) < 0) --lastRow;
    for (int row = 0; row <= lastRow; ++row) {
        const int last = rowEnd(row);
        for (int col = 0; col <= last; ++col) {
            const size_t cell = (static_cast<size_t>(row) * kColumns + col) * 2;
            if (screen[cell + 1] != current) {
                current = screen[cell + 1];
                out += sgrFor(current);
            }
            out += static_cast<char>(printable(screen[cell]));
        }
        // A full row wraps by itself; a shorter one ends with CR LF.
        if (last < kColumns - 1 && row < lastRow) out += "\r\n";
    }
    out += "\x1b[0m";
    const auto fileSize = static_cast<uint32_t>(out.size());
    out += '\x1a';
    out += "SAUCE00";
    putField(out, title, 35, ' ');
    putField(out, author, 20, ' ');
    putField(out, group, 20, ' ');
    putField(out, "", 8, ' ');  // date
    putWord(out, fileSize, 4);
    out += '\x01';  // data type: character
    out += '\x01';  // file type: ANSI
    putWord(out, kColumns, 2);
    putWord(out, kRows, 2);
    putWord(out, 0, 2);
    putWord(out, 0, 2);
    out += '\0';  // no comment lines
    out += '\0';  // flags: the attribute's top bit blinks
    std::string font = "IBM VGA";
    font.resize(22, '\0');
    out += font;
    return out;
}

}  // namespace packtool
