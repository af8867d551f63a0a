// The show's one clock: the user timer-tick interrupt (1Ch), which the BIOS timer handler calls
// about 18.2 times a second, counts ticks for the waits and advances the song.
#pragma once

#include <cstdint>

#include "program/tick_wait.h"

namespace show {

// The interrupt 1Ch handler. Runs with interrupts off from entry to return; does not chain.
void tickInterrupt();
// Start-up, once the song is started: saves the old 1Ch vector and puts tickInterrupt there.
void installTickHook();
// Shutdown, first step after the main loop: the old handler gets the ticks back.
void restoreTickHook();

}  // namespace show
