// The DOS services the program calls (int 21h): the time of day, the interrupt vectors, files in
// the working directory, and the program's end.
#include <string>
#include <vector>

#include "vpc/bios/bios_data.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/machine.h"

namespace vpc {

// The time changes only with the tick count, so it is worked out once a tick.
pc::DosTime Machine::dosGetTime() {
    advance(cost_.serviceCall);
    const uint32_t ticks = memory_.dword(bda::kTickCount);
    if (!dosTime_.valid || dosTime_.ticks != ticks) {
        dosTime_ = DosTimeCache{true, ticks, timeOfDayFromTicks(ticks)};
    }
    return dosTime_.time;
}

// The same calls as a loop of dosGetTime, in strides: the tick count, and with it the time, moves
// only when an event runs (the timer's interrupt), so the calls before the next event read the
// same time and only advance the clock; they are made in one step.
pc::DosTime Machine::dosPollTimeUntilChanged(pc::DosTime last) {
    for (;;) {
        const pc::DosTime t = dosGetTime();
        if (t != last) return t;
        // The time of day follows the BIOS tick count, which only an event changes.
        skipRepeats(cost_.serviceCall, scheduler_.next());
    }
}

int Machine::dosOpen(const char* name, uint8_t access) {
    advance(cost_.serviceCall);
    std::string text;
    for (int i = 0; i < 128 && name[i]; ++i) text += name[i];
    const int handle = dosFiles_.open(text, access);
    emit("dos_open", {{"name", text.c_str()}, {"mode", access}, {"ok", handle >= 0 ? 1 : 0}});
    return handle;
}

uint32_t Machine::dosSeek(int handle, uint8_t method, int32_t distance) {
    advance(cost_.serviceCall);
    return dosFiles_.seek(handle, method, distance);
}

uint16_t Machine::dosRead(int handle, pc::FarPtr buffer, uint16_t count) {
    advance(cost_.serviceCall);
    std::vector<uint8_t> bytes(count);
    const uint32_t n = dosFiles_.read(handle, bytes.data(), count);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = linear(buffer + uint16_t(i));
        memory_[a] = bytes[i];
        touched(a);
    }
    advance(Time(n) * cost_.blockMove);
    return uint16_t(n);
}

void Machine::dosClose(int handle) {
    advance(cost_.serviceCall);
    dosFiles_.close(handle);
}

void Machine::dosTerminate(uint8_t returnCode) {
    advance(cost_.serviceCall);
    dosFiles_.closeAll();
    // The display shows the last picture at the next refresh.
    advance(Vga::frameTime(nextFrame_) - now_);
    emit("exit", {{"code", returnCode}});
    throw ProgramEnd{RunResult{RunResult::End::exited, returnCode, {}}};
}

pc::FarProc Machine::dosGetVector(uint8_t vector) {
    advance(cost_.serviceCall);
    return vectors_.get(vector);
}

void Machine::dosSetVector(uint8_t vector, pc::FarProc proc) {
    advance(cost_.serviceCall);
    vectors_.set(vector, proc);
    emit("vector_set", {{"n", vector}, {"segment", proc.segment}, {"offset", proc.offset}});
}

}  // namespace vpc
