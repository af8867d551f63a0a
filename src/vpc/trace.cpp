#include "vpc/trace.h"

#include <cinttypes>

namespace vpc {

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

namespace {
// Lines are handed on once they fill this much.
constexpr size_t kTraceBlockBytes = 64 * 1024;
}  // namespace

void TraceFile::event(Time t, const char* ev, std::initializer_list<Field> fields) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "{\"t_us\":%" PRIu64 ",\"ev\":", toMicroseconds(t));
    line_ += buf;
    appendJsonString(line_, ev);
    for (const Field& f : fields) {
        line_ += ',';
        appendJsonString(line_, f.name);
        line_ += ':';
        if (f.text) {
            appendJsonString(line_, f.text);
        } else {
            std::snprintf(buf, sizeof buf, "%" PRId64, f.number);
            line_ += buf;
        }
    }
    line_ += "}\n";
    if (out_) {
        std::fwrite(line_.data(), 1, line_.size(), out_);
        line_.clear();
    } else if (line_.size() >= kTraceBlockBytes) {
        flush();
    }
}

void TraceFile::flush() {
    if (write_ && !line_.empty()) write_(line_);
    line_.clear();
}

void TraceLog::event(Time t, const char* ev, std::initializer_list<Field> fields) {
    Event e{t, ev, {}, {}};
    for (const Field& f : fields) {
        if (f.text) {
            e.texts.emplace_back(f.name, f.text);
        } else {
            e.numbers.emplace_back(f.name, f.number);
        }
    }
    events_.push_back(std::move(e));
}

int64_t TraceLog::Event::num(std::string_view name, int64_t fallback) const {
    for (const auto& [n, v] : numbers) {
        if (n == name) return v;
    }
    return fallback;
}

std::string TraceLog::Event::str(std::string_view name) const {
    for (const auto& [n, v] : texts) {
        if (n == name) return v;
    }
    return {};
}

}  // namespace vpc
