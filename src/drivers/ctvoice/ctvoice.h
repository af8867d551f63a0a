// Our speech driver for the Sound Blaster at its built-in settings (base port 0x220, IRQ 7, DMA
// channel 1), entered as the far routine at the start of the program's code:
//
//   3  initialise: reset the DSP (it must answer 0xAA in time), take IRQ 7, check that the
//      card's interrupt arrives and that a one-sample transfer on DMA channel 1 ends with it.
//      Returns 0 when the card is ready; on failure every later call is ignored.
//   4  speaker: value 1 on, 0 off
//   5  status word: pointer to a 16-bit word; 0 now, 0xFFFF while output runs, 0 at its end
//   6  start voice output at the pointer: the voice-file blocks from there on, in the background
//   8  stop voice output
//   9  terminate: stop, speaker off, IRQ 7's vector and mask as they were
//
// Voice data is walked block by block inside the segment it was given: sound (1), continuation
// (2), silence (3), marker (4) and text (5) skipped, repeat (6/7), extended rate (8) and sound
// with a stated rate (9). Packed, stereo or 16-bit sound, and a block that does not fit in the
// segment, end the output. Samples go to the DSP by 8-bit single-cycle DMA, split where the
// data crosses a 64 KiB physical page (the DMA page register does not carry).
#pragma once

#include <cstdint>

#include "drivers/ctvoice/ctvoice_functions.h"
#include "drivers/ctvoice/ctvoice_state.h"
#include "pc/pc.h"

namespace drivers {

// The far entry: BX = function, AX = value, ES:DI = pointer. Returns AX.
uint16_t ctVoiceEntry(uint16_t function, uint16_t value, pc::FarPtr pointer);

// The card's interrupt (IRQ 7, vector 0Fh): acknowledges the DSP, moves on to the next piece or
// block, acknowledges the interrupt controller.
void ctVoiceInterrupt();

// The driver's variables in the program's data segment (provided by the program).
CtVoiceState& ctVoiceState();

}  // namespace drivers
