/*
 * Turns a drop file's text into a Door32Drop, or into one sentence saying what is wrong. The file
 * is taken in one bounded read and cut into at most eleven lines, and the fields are then picked
 * by line index. Comm type, handle, speed and minutes left must be valid or the read fails; user
 * name, emulation and node fall back to the struct's defaults.
 */
#include "frontends/door/door32_drop_file.h"

#include <charconv>
#include <fstream>
#include <vector>

namespace frontends::door {
namespace {

// A drop file is a few hundred bytes; more than this is not one.
constexpr std::streamsize kMaxBytes = 64 * 1024;

// The whole text must be the number: an empty line, "12 min", a leading space or plus, or a value
// too large for a long all fail. A minus sign passes, so the sign is checked by the code that
// calls this.
bool number(const std::string& text, long& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

}  // namespace

std::optional<Door32Drop> readDoor32(const std::filesystem::path& path, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = path.string() + ": cannot be read";
        return std::nullopt;
    }
    // One byte beyond the limit is asked for, so that a longer file shows itself by its size.
    std::string text(size_t(kMaxBytes) + 1, '\0');
    in.read(text.data(), kMaxBytes + 1);
    text.resize(size_t(in.gcount()));
    if (text.size() > size_t(kMaxBytes)) {
        problem = path.string() + ": over 64 KiB, not a DOOR32.SYS drop file";
        return std::nullopt;
    }
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < 11) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    Door32Drop drop;
    long values[4] = {0, 0, 0, 0};
    static constexpr struct {
        size_t line;
        const char* what;
    } kNumbers[] = {
        {0, "the comm type"}, {1, "the handle"}, {2, "the speed"}, {8, "the minutes left"}};
    for (size_t k = 0; k < 4; ++k) {
        const size_t line = kNumbers[k].line;
        if (line >= lines.size() || !number(lines[line], values[k]) || values[k] < 0) {
            problem = path.string() + ": line " + std::to_string(line + 1) + " (" +
                      kNumbers[k].what + ") is not a whole number";
            return std::nullopt;
        }
    }
    if (values[0] > 2) {
        problem = path.string() + ": line 1: comm type " + std::to_string(values[0]) +
                  " is none of 0 (local), 1 (serial), 2 (telnet)";
        return std::nullopt;
    }
    drop.comm = Door32Drop::Comm(values[0]);
    // A handle above 1,048,576 becomes -1 rather than being narrowed to some other int.
    drop.handle = values[1] > 1 << 20 ? -1 : int(values[1]);
    drop.speed = values[2];
    drop.minutesLeft = values[3];
    if (lines.size() > 5) drop.userName = lines[5];
    long value = 0;
    if (lines.size() > 9 && number(lines[9], value)) drop.emulation = int(value);
    if (lines.size() > 10 && number(lines[10], value)) drop.node = int(value);
    return drop;
}

}  // namespace frontends::door
