// The one escaper every printed line goes through: control characters as visible escapes, line
// breaks kept as the message's own, and each line cut at a whole character or escape, saying how
// many bytes were left out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/terminal_text.h"

namespace {

struct Row {
    const char* name;
    std::string text;
    size_t limit;
    std::string printed;
};

TEST(PrintableMessage, EscapesEachLineAndCutsItAtAWholeCharacter) {
    const std::vector<Row> rows = {
        {"plain", "abc", 10, "abc"},
        {"title set", "a\x1b]0;x\x07z", 100, "a\\e]0;x\\x07z"},
        {"two lines", "one\ntwo\x1b", 100, "one\ntwo\\e"},
        {"cut plain", "abcdef", 4, "abcd ... (2 more bytes)"},
        {"cut before an escape",
         "ab\x1b"
         "cd",
         3, "ab ... (3 more bytes)"},
        {"cut before a two-byte letter", "ab\xc3\xa9z", 3, "ab ... (3 more bytes)"},
        {"each line cut", "abcdef\nghijkl", 2, "ab ... (4 more bytes)\ngh ... (4 more bytes)"},
        {"invalid byte", "a\xff", 10, "a\\xff"},
        {"C1 control",
         "a\xc2\x9b"
         "b",
         10, "a\\u009bb"},
        {"backslash", "a\\b", 10, "a\\\\b"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(output::printableMessage(r.text, r.limit), r.printed) << r.name;
    }
    const std::string huge(100000, 'n');
    const std::string cut = output::printableMessage(huge);
    EXPECT_EQ(cut, std::string(output::kMaxPrintedLine, 'n') + " ... (99000 more bytes)");
}

}  // namespace
