/*
 * Refuses manifest text that is too long, too deeply nested or has too many dotted parts before a
 * recursive parser is given it. The size is tested first; then one forward pass keeps just a
 * position, a line number, a nesting depth and a count of name parts, so its own stack use does
 * not grow with the input. Words and strings go through part(), structural characters through
 * punctuation(), and the first bound exceeded ends the scan with its message.
 */
#include "manifest_bounds.h"

namespace packtool {
namespace {

// Colons and plus signs are taken as well as the bare key characters, so that a value such as
// 12:30:00 passes as one word.
bool isBareKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+' || c == ':';
}

// Walks the text as TOML's lexer would at the level of strings, comments, brackets and dots.
class BoundsScan {
  public:
    explicit BoundsScan(std::string_view text) : text_(text) {}

    std::optional<std::string> run() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                skipString(c);
                if (auto problem = part()) return problem;
            } else if (isBareKeyChar(c)) {
                while (at_ < text_.size() && isBareKeyChar(text_[at_])) ++at_;
                if (auto problem = part()) return problem;
            } else if (c == '.') {
                afterDot_ = true;
                ++at_;
            } else if (c == ' ' || c == '\t') {
                ++at_;
            } else if (c == '#') {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else {
                if (auto problem = punctuation(c)) return problem;
                ++at_;
            }
        }
        return std::nullopt;
    }

  private:
    std::string where() const { return "line " + std::to_string(line_) + ": "; }

    // A part extends the name before it only when a dot came between; otherwise the count starts
    // again. In a.b.c = 1 it goes 1, 2, 3, the = sets it to 0, and the value counts as 1.
    std::optional<std::string> part() {
        parts_ = afterDot_ ? parts_ + 1 : 1;
        afterDot_ = false;
        if (parts_ > kMaxKeyParts) {
            return where() + "a dotted key or table name of more than " +
                   std::to_string(kMaxKeyParts) + " parts";
        }
        return std::nullopt;
    }

    std::optional<std::string> punctuation(char c) {
        parts_ = 0;
        afterDot_ = false;
        if (c == '\n') ++line_;
        // Table headers count like lists: [[x]] reaches depth 2 and comes back to 0. A closing
        // bracket at depth 0 is ignored, since the unsigned depth would wrap.
        if (c == '[' || c == '{') {
            if (++depth_ > kMaxNesting) {
                return where() + "lists and tables nested more than " +
                       std::to_string(kMaxNesting) + " deep";
            }
        } else if ((c == ']' || c == '}') && depth_ > 0) {
            --depth_;
        }
        return std::nullopt;
    }

    // A string from its opening quote to past its closing one (or the end of the text, which
    // the parser then refuses); a backslash escapes in basic strings only.
    void skipString(char quote) {
        const bool multiLine = text_.compare(at_, 3, std::string(3, quote)) == 0;
        at_ += multiLine ? 3 : 1;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // Taking the escaped character along keeps \" from closing the string. The step may
            // pass the end of the text, which the loop conditions here and in run() treat as the
            // end.
            if (c == '\\' && quote == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++line_;
                at_ += 2;
                continue;
            }
            // The newline is left unread, so that run() hands it to punctuation(), which counts
            // the line once.
            if (c == '\n' && !multiLine) return;  // the parser refuses it
            if (c == '\n') ++line_;
            if (c == quote && (!multiLine || text_.compare(at_, 3, std::string(3, quote)) == 0)) {
                at_ += multiLine ? 3 : 1;
                // A multi-line string may end with up to two more quotes of its own.
                while (multiLine && at_ < text_.size() && text_[at_] == quote) ++at_;
                return;
            }
            ++at_;
        }
    }

    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 1;
    size_t depth_ = 0;
    size_t parts_ = 0;
    bool afterDot_ = false;
};

}  // namespace

std::optional<std::string> manifestOutOfBounds(std::string_view text) {
    if (text.size() > kMaxManifestText) {
        return "is " + std::to_string(text.size()) + " bytes; a manifest is at most " +
               std::to_string(kMaxManifestText);
    }
    return BoundsScan(text).run();
}

}  // namespace packtool
