// The machine's trace: one JSON object a line, each with the virtual time `t_us` (microseconds
// since power-on) and the event's name `ev`. docs/trace.md lists the events and their fields.
// Writing the trace costs no virtual time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vpc/time.h"

namespace vpc {

class Trace {
  public:
    // A field of an event: a name and either an integer or a string value.
    struct Field {
        const char* name;
        int64_t number;
        const char* text;  // when non-null, the value is this string
        Field(const char* n, int64_t v) : name(n), number(v), text(nullptr) {}
        Field(const char* n, const char* s) : name(n), number(0), text(s) {}
    };

    virtual ~Trace() = default;
    virtual void event(Time t, const char* ev, std::initializer_list<Field> fields) = 0;
};

// Writes the trace as JSON Lines: each line to a stdio file as it comes, or in blocks of whole
// lines to a writer (which may throw, e.g. when the disk is full). flush() hands the writer
// what is left; the destructor does not, so that a run that failed writes nothing more.
class TraceFile : public Trace {
  public:
    explicit TraceFile(std::FILE* out) : out_(out) {}
    explicit TraceFile(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
    void event(Time t, const char* ev, std::initializer_list<Field> fields) override;
    void flush();

  private:
    std::FILE* out_ = nullptr;
    std::function<void(std::string_view)> write_;
    std::string line_;
};

// Keeps the trace in memory, for tests.
class TraceLog : public Trace {
  public:
    struct Event {
        Time t;
        std::string ev;
        std::vector<std::pair<std::string, int64_t>> numbers;
        std::vector<std::pair<std::string, std::string>> texts;
        int64_t num(std::string_view name, int64_t fallback = -1) const;
        std::string str(std::string_view name) const;
    };
    void event(Time t, const char* ev, std::initializer_list<Field> fields) override;
    const std::vector<Event>& events() const { return events_; }

  private:
    std::vector<Event> events_;
};

// Appends `text` to `out` as a JSON string.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace vpc
