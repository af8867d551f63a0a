// The BIOS of the machine: its power-on vector table, the timer and keyboard interrupts, and the
// video and keyboard services the program calls (int 10h, int 16h).
#include <algorithm>
#include <vector>

#include "vpc/bios/bios_data.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/machine.h"

namespace vpc {

// The vectors as the BIOS leaves them: every one at an IRET, the timer and the keyboard at their
// routines, the other IRQs at a routine that ends the interrupt.
void Machine::biosPowerOnVectors() {
    for (int v = 0; v < kVectorCount; ++v) vectors_.set(uint8_t(v), rom::kIret);
    vectors_.set(0x08, rom::kTimerInterrupt);
    vectors_.set(0x09, rom::kKeyboardInterrupt);
    for (int v = 0x0A; v <= 0x0F; ++v) vectors_.set(uint8_t(v), rom::kDefaultIrq);
    vectors_.placeRoutine(rom::kTimerInterrupt, [this] { biosTimerInterrupt(); });
    vectors_.placeRoutine(rom::kKeyboardInterrupt, [this] { biosKeyboardInterrupt(); });
    vectors_.placeRoutine(rom::kDefaultIrq, [this] { pic_.endOfInterrupt(); });
    vectors_.placeRoutine(rom::kIret, [] {});
}

void Machine::biosTimerInterrupt() {
    uint32_t ticks = memory_.dword(bda::kTickCount) + 1;
    if (ticks >= kTicksPerDay) {
        ticks = 0;
        memory_[bda::kMidnightFlag] = 1;
    }
    memory_.setDword(bda::kTickCount, ticks);
    advance(cost_.memoryAccess * 6);
    emit("tick", {{"bios_ticks", ticks}});
    dispatch(0x1C);
    pic_.endOfInterrupt();
}

void Machine::biosKeyboardInterrupt() {
    advance(cost_.port + cost_.memoryAccess * 8);
    uint16_t key = 0;
    if (keyboardController_.take(key) && !keyboard_.push(key)) {
        emit("key_dropped", {{"key", key}});
    }
    pic_.endOfInterrupt();
    if (keyboardController_.holding()) pic_.raise(1);  // the controller offers the next key
}

void Machine::biosSetVideoMode(uint8_t mode) {
    advance(cost_.serviceCall);
    vga_.setMode(mode);
    memory_[bda::kVideoMode] = mode;
    memory_.setWord(bda::kColumns, mode == 0x13 ? 40 : 80);
    for (int page = 0; page < 8; ++page) memory_.setWord(bda::kCursorPositions + page * 2, 0);
    emit("video_mode", {{"mode", mode}});
    // The mode set clears video memory word by word.
    advance(Time(mode == 0x13 ? 32768 : 16384) * std::max(cost_.blockMove, cost_.videoWord));
}

void Machine::biosSetCursor(uint8_t page, uint8_t row, uint8_t column) {
    advance(cost_.serviceCall);
    memory_.setWord(bda::kCursorPositions + (page & 7) * 2, uint16_t(row << 8 | column));
    vga_.markChanged();
    emit("cursor", {{"page", page}, {"row", row}, {"col", column}});
}

void Machine::biosSetDacBlock(uint16_t first, uint16_t count, pc::FarPtr table) {
    advance(cost_.serviceCall);
    std::vector<uint8_t> rgb(size_t(count) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = memory_[linear(table + uint16_t(i))];
    vga_.closeDacBurst(config_.trace);
    if (config_.trace) {
        config_.trace->event(
            now_, "dac_write",
            {{"first", first}, {"count", count}, {"bytes", int(rgb.size())}, {"via", "bios"}});
    }
    vga_.setDacBlock(first, count, rgb.data());
    advance(Time(rgb.size()) * cost_.port);
}

bool Machine::biosKeyWaiting() {
    advance(cost_.serviceCall);
    return keyboard_.waiting();
}

uint16_t Machine::biosReadKey() {
    advance(cost_.serviceCall);
    // The BIOS waits for a key with interrupts enabled.
    while (!keyboard_.waiting()) {
        const bool saved = interruptFlag_;
        interruptsOn();
        spin();
        interruptFlag_ = saved;
    }
    const uint16_t key = *keyboard_.pop();
    emit("key_read", {{"key", key}});
    return key;
}

}  // namespace vpc
