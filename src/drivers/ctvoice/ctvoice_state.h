// Variables of the speech driver. They live in the program's data segment, built fresh at every
// load; the driver reaches them through ctVoiceState().
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace drivers {

struct CtVoiceState {
    uint8_t ready = 0;          // the card answered its reset and its interrupt line works
    uint8_t playing = 0;        // voice output runs
    uint8_t irqSeen = 0;        // set by the interrupt handler (the start-up test of the line)
    uint8_t statusWordSet = 0;  // statusWord points at the caller's status word
    uint8_t testSample = 0;     // the one sample of the start-up transfer
    pc::FarPtr statusWord;
    pc::FarProc oldIrqVector;  // interrupt 0Fh as it was before the driver took it
    uint8_t oldIrqMasked = 1;  // IRQ 7's mask bit before the driver opened it

    // The voice data being played: every read stays inside this segment.
    uint16_t segment = 0;
    uint32_t nextBlock = 0;    // offset of the block after the sound that plays
    uint32_t pieceOffset = 0;  // offset of the next sample of the sound block not yet handed over
    uint32_t samplesLeft = 0;  // samples of that block still to hand to the card
    uint8_t timeConstant = 0;  // of the sound that plays; a continuation block keeps it
    uint8_t haveSound = 0;     // a sound block has set the time constant
    uint8_t extendedSet = 0;   // a type 8 block gave the next sound block's rate and packing
    uint8_t extendedConstant = 0;
    uint8_t extendedPack = 0;
    uint8_t repeating = 0;         // inside a repeat loop
    uint8_t pieceSinceRepeat = 0;  // something was played since the loop's start
    uint16_t repeatsLeft = 0;      // further passes through the loop; 0xFFFF: for ever
    uint32_t repeatStart = 0;      // offset of the loop's first block
};

}  // namespace drivers
