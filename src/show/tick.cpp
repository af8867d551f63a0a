#include "show/tick.h"

#include "music/song_sequencer.h"
#include "pc/pc.h"
#include "program/data_segment.h"

namespace show {

void tickInterrupt() {
    pc::interruptsOff();
    TickState& tick = ds().tick;
    tick.tickCount = uint16_t(tick.tickCount + 1);
    if (tick.songRunning == 1) music::songTick();
    // Returning restores the interrupted code's flags; the BIOS handler that called us sends
    // the end of interrupt.
}

void installTickHook() {
    ds().tick.savedTickVector = pc::dosGetVector(0x1C);
    pc::dosSetVector(0x1C, pc::handlerAddress(tickInterrupt));
}

void restoreTickHook() {
    pc::dosSetVector(0x1C, ds().tick.savedTickVector);
}

void waitTicks(uint16_t n) {
    pc::mark("wait", n);
    if (n == 0xFFFF) return;  // the counter can never exceed it
    volatile uint16_t& tickCount = ds().tick.tickCount;
    tickCount = 0;
    while (tickCount <= n) pc::spin();
}

}  // namespace show
