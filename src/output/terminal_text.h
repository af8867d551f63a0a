// Text from a file someone was sent (a pack's title, a manifest's names), made safe to print:
// control characters and bytes that are not UTF-8 are shown as escapes, so that printing them
// can neither move the cursor nor retitle or clear the terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace output {

// ESC as \e, other C0 controls, DEL and the C1 controls (U+0080-U+009F) as \xNN or \u00NN, a
// backslash as \\, each byte of an invalid UTF-8 sequence as \xNN; all else as it is.
std::string printable(std::string_view text);

// The longest line either program prints: past it, a line (a name given whole in a message) is
// cut, saying how much was left out.
constexpr size_t kMaxPrintedLine = 1000;

// A message as it is printed, line by line: each line (a line break ends one) printable() and
// cut after `limit` bytes at a character's end, with " ... (N more bytes)" in place of the rest.
std::string printableMessage(std::string_view text, size_t limit = kMaxPrintedLine);

// The offset of the first byte that does not belong to a valid UTF-8 sequence (overlong forms,
// surrogates and code points past U+10FFFF are not valid), or npos when all of it is valid.
size_t invalidUtf8At(std::string_view text);

}  // namespace output
