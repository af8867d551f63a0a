#include "drivers/ctvoice/ctvoice.h"

#include "drivers/ctvoice/card_io.h"
#include "drivers/ctvoice/voice_output.h"

namespace drivers {
namespace {

constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kIrqBit = uint8_t(1u << kCardIrq);

enum Result : uint16_t {
    resultOk = 0,
    resultNoCard = 1,
    resultNoInterrupt = 2,
    resultIgnored = 3,
    resultNoDma = 4,
};

// A sample of silence for the start-up transfer, and a time constant of 100 us a sample.
constexpr uint8_t kTestSample = 0x80;
constexpr uint8_t kTestTimeConstant = 156;

void takeInterrupt() {
    CtVoiceState& s = ctVoiceState();
    s.oldIrqVector = pc::dosGetVector(kCardVector);
    pc::dosSetVector(kCardVector, pc::handlerAddress(ctVoiceInterrupt));
    const uint8_t mask = pc::portIn(kPicMask);
    s.oldIrqMasked = (mask & kIrqBit) ? 1 : 0;
    pc::portOut(kPicMask, uint8_t(mask & ~kIrqBit));
}

void giveInterruptBack() {
    CtVoiceState& s = ctVoiceState();
    const uint8_t mask = pc::portIn(kPicMask);
    pc::portOut(kPicMask, s.oldIrqMasked ? uint8_t(mask | kIrqBit) : uint8_t(mask & ~kIrqBit));
    pc::dosSetVector(kCardVector, s.oldIrqVector);
}

// Waits for the card's interrupt, two timer ticks at most; irqSeen was cleared before the card
// was asked for it.
bool interruptArrives() {
    CtVoiceState& s = ctVoiceState();
    const uint16_t start = biosTick();
    volatile uint8_t& seen = s.irqSeen;
    for (uint32_t polls = 0; !seen && !timedOut(start, polls); ++polls) pc::spin();
    return seen != 0;
}

// One sample by DMA, which must end with the card's interrupt. A card jumpered to another 8-bit
// DMA channel asks a channel nobody programmed: its transfer never ends, so no clip would ever
// end either. The reset afterwards drops the transfer that waits.
bool dmaTransferCompletes() {
    CtVoiceState& s = ctVoiceState();
    s.testSample = kTestSample;
    const uint32_t offset = uint32_t(reinterpret_cast<const char*>(&s.testSample) -
                                     static_cast<const char*>(pc::programData()));
    s.irqSeen = 0;
    pc::interruptsOff();
    dmaStart(((uint32_t{pc::dataSegment()} << 4) + offset) & 0xFFFFF, 1);
    dspWrite(kDspTimeConstant);
    dspWrite(kTestTimeConstant);
    dspWrite(kDspDmaOutput8);
    dspWrite(0);
    dspWrite(0);
    pc::interruptsOn();
    if (interruptArrives()) return true;
    dmaMask();
    dspReset();
    return false;
}

uint16_t initialise() {
    CtVoiceState& s = ctVoiceState();
    if (s.ready) return resultOk;
    if (!dspReset()) return resultNoCard;
    takeInterrupt();
    // The card raises its interrupt on command; it has to arrive through the controller.
    s.irqSeen = 0;
    dspWrite(kDspRaiseIrq);
    if (!interruptArrives()) {
        giveInterruptBack();
        return resultNoInterrupt;
    }
    if (!dmaTransferCompletes()) {
        giveInterruptBack();
        return resultNoDma;
    }
    s.ready = 1;
    return resultOk;
}

void terminate() {
    CtVoiceState& s = ctVoiceState();
    stopVoiceOutput();
    pc::interruptsOff();
    dspWrite(kDspSpeakerOff);
    giveInterruptBack();
    pc::interruptsOn();
    s.ready = 0;
}

}  // namespace

uint16_t ctVoiceEntry(uint16_t function, uint16_t value, pc::FarPtr pointer) {
    CtVoiceState& s = ctVoiceState();
    if (function == ctVoiceInitialise) return initialise();
    if (!s.ready) return resultIgnored;
    switch (function) {
        case ctVoiceSpeaker:
            // Kept apart from the interrupt handler's own writes to the DSP.
            pc::interruptsOff();
            dspWrite(value ? kDspSpeakerOn : kDspSpeakerOff);
            pc::interruptsOn();
            break;
        case ctVoiceSetStatusWord:
            s.statusWord = pointer;
            s.statusWordSet = 1;
            pc::pokew(pointer, 0);
            break;
        case ctVoiceStartOutput:
            startVoiceOutput(pointer);
            break;
        case ctVoiceStopOutput:
            stopVoiceOutput();
            break;
        case ctVoiceTerminate:
            terminate();
            break;
        default:
            return resultIgnored;
    }
    return resultOk;
}

void ctVoiceInterrupt() {
    pc::portIn(kDspReadStatus);  // acknowledges the DSP
    CtVoiceState& s = ctVoiceState();
    s.irqSeen = 1;
    nextVoicePiece();
    pc::endOfInterrupt();
}

}  // namespace drivers
