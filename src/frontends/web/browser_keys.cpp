#include "frontends/web/browser_keys.h"

#include "frontends/pc_keys.h"

namespace frontends {
namespace {

struct Named {
    std::string_view code;
    int usage;
};
constexpr Named kNamed[] = {
    {"Enter", 40},       {"NumpadEnter", 40},  {"Escape", 41},     {"Backspace", 42},
    {"Tab", 43},         {"Space", 44},        {"Minus", 45},      {"Equal", 46},
    {"BracketLeft", 47}, {"BracketRight", 48}, {"Backslash", 49},  {"Semicolon", 51},
    {"Quote", 52},       {"Backquote", 53},    {"Comma", 54},      {"Period", 55},
    {"Slash", 56},       {"Home", 74},         {"PageUp", 75},     {"Delete", 76},
    {"End", 77},         {"PageDown", 78},     {"ArrowRight", 79}, {"ArrowLeft", 80},
    {"ArrowDown", 81},   {"ArrowUp", 82},
};

// The number after `prefix` in `code` ("F10" -> 10), or -1.
int numberAfter(std::string_view code, std::string_view prefix) {
    if (code.size() <= prefix.size() || code.size() > prefix.size() + 2) return -1;
    if (code.substr(0, prefix.size()) != prefix) return -1;
    int n = 0;
    for (char c : code.substr(prefix.size())) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

int hidUsageForBrowserCode(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
        return 4 + (code[3] - 'A');
    }
    if (const int d = numberAfter(code, "Digit"); d >= 0 && d <= 9) return d == 0 ? 39 : 29 + d;
    if (const int f = numberAfter(code, "F"); f >= 1 && f <= 10) return 57 + f;
    for (const Named& n : kNamed) {
        if (n.code == code) return n.usage;
    }
    return 0;
}

std::optional<uint16_t> biosKeyForBrowser(std::string_view code, std::string_view key, bool shift) {
    const int usage = hidUsageForBrowserCode(code);
    if (!usage) return std::nullopt;
    // Named keys ("Enter", "ArrowUp") type no character of their own here: the scan code's
    // standard one is taken.
    const char character = key.size() == 1 && key[0] >= 32 && key[0] < 127 ? key[0] : 0;
    return biosKeyFor(usage, character, shift);
}

}  // namespace frontends
