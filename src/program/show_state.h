// Variables of show control: the sequencer's counters and the timer tick's.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace show {

// The sequencer's counters; they start with these stored values and nothing resets them at
// start-up.
struct ShowState {
    uint8_t talkStep = 0;       // talking-head frame to draw next; 14: the animation has begun
    uint8_t talkCycle = 0;      // completed short cycles of the talking head, 0 to 6
    int16_t walkerX = 220;      // screen column of the walking figure's left edge
    int16_t animFrame = 0;      // animation frame to draw next
    int8_t closeCountdown = 3;  // phase counter of the closing scene
    int16_t closeX = -480;      // screen column of the closing strip's left edge
    uint8_t showFinished = 0;   // 1 ends the main loop
};

// The show's own labels of its progress, for the machine's trace.
struct ShowProgress {
    uint16_t passNumber = 0;  // main-loop passes begun
};

struct TickState {
    uint16_t tickCount = 0;         // incremented by every tick; reset by every wait
    uint8_t songRunning = 0;        // 1 lets the tick advance the song
    pc::FarProc savedTickVector{};  // the interrupt 1Ch handler before ours
};

}  // namespace show
