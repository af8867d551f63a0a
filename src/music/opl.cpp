#include "music/opl.h"

#include <cstring>

#include "pc/pc.h"
#include "program/data_segment.h"

namespace music {
namespace {

// Operator offsets (added to the bases 0x20, 0x40, 0x60, 0x80, 0xE0) of the two-operator
// voices 1-9: modulator, carrier.
constexpr uint8_t kVoiceSlot[9][2] = {
    {0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05}, {0x08, 0x0B}, {0x09, 0x0C},
    {0x0A, 0x0D}, {0x10, 0x13}, {0x11, 0x14}, {0x12, 0x15},
};

// The one operator of a single-operator drum, by the instrument's percussionVoice 7-10:
// snare drum, tom-tom, cymbal, hi-hat.
constexpr uint8_t kPercussionSlot[4] = {0x14, 0x12, 0x15, 0x11};

MusicState& state() {
    return show::ds().music;
}

bool melodic() {
    return state().melodicMode == 1;
}

// Voices 7-11 key their drum through register 0xBD: 7 -> 0x10 ... 11 -> 0x01.
uint8_t rhythmKeyBit(uint8_t voice) {
    return uint8_t(1u << (11 - voice));
}

// The five registers of one operator, from parameters p, with the given waveform byte.
void writeOperator(const OperatorParams& p, uint8_t slot, uint8_t wave) {
    oplWrite(uint8_t(0x20 + slot), uint8_t(p.tremolo << 7 | p.vibrato << 6 | p.sustaining << 5 |
                                           p.keyScaleRate << 4 | p.multiplier));
    oplWrite(uint8_t(0x40 + slot), uint8_t(p.keyScaleLevel << 6 | p.totalLevel));
    oplWrite(uint8_t(0x60 + slot), uint8_t(p.attackRate << 4 | p.decayRate));
    oplWrite(uint8_t(0x80 + slot), uint8_t(p.sustainLevel << 4 | p.releaseRate));
    oplWrite(uint8_t(0xE0 + slot), wave);
}

}  // namespace

void oplWrite(uint8_t reg, uint8_t value) {
    pc::portOut(kOplAddressPort, reg);
    pc::busyLoop(32);
    pc::portOut(kOplDataPort, value);
    pc::busyLoop(64);
}

void oplReset() {
    for (unsigned reg = 0x01; reg <= 0xF5; ++reg) oplWrite(uint8_t(reg), 0);
    allVoicesOff(0, 0);
}

InstrumentSlot instrumentSlot(InstrumentRef instrument) {
    InstrumentSlot slot;
    std::memcpy(&slot, static_cast<const uint8_t*>(pc::programData()) + instrument, sizeof slot);
    return slot;
}

// A reference is a 16-bit offset into the data segment.
static_assert(sizeof(show::DataSegment) <= 0x10000);

InstrumentRef slotReference(uint16_t index) {
    return show::dsPtr(state().instrumentTable[index]).offset;
}

void loadInstrument(int16_t voice, InstrumentRef instrument) {
    if (voice <= 0 || voice > 11 || (melodic() && voice > 9)) return;
    const InstrumentSlot slot = instrumentSlot(instrument);
    const bool singleOperator = !melodic() && slot.percussionVoice >= 7;
    if (singleOperator) {
        if (slot.percussionVoice > 10) return;  // no operator for it
        writeOperator(slot.modulator, kPercussionSlot[slot.percussionVoice - 7],
                      slot.modulatorWave);
        return;
    }
    if (voice > 9) return;  // the cymbal and hi-hat voices have no two-operator channel
    const uint8_t mod = kVoiceSlot[voice - 1][0];
    const uint8_t car = kVoiceSlot[voice - 1][1];
    oplWrite(uint8_t(0xC0 + voice - 1),
             uint8_t(slot.modulator.feedback << 1 | (1 - slot.modulator.connection)));
    writeOperator(slot.carrier, car, slot.carrierWave);
    writeOperator(slot.modulator, mod, slot.modulatorWave);
}

Pitch notePitch(uint16_t note) {
    int block = note / 12 - 1;
    if (block < 0) block = 0;
    if (block > 7) block = 7;
    return Pitch{state().fnumTable.word[note % 12], uint8_t(block)};
}

NoteImages noteOn(uint8_t voice, uint16_t note) {
    const uint8_t channel = uint8_t(voice - 1);
    NoteImages images;
    if (melodic() || voice <= 6) {
        const Pitch p = notePitch(note);
        images.freqLowImage = uint8_t(p.fNumber & 0xFF);
        images.keyOnImage = uint8_t((p.fNumber >> 8) | (p.block << 2) | kKeyOnBit);
        oplWrite(uint8_t(0xA0 + channel), images.freqLowImage);
        oplWrite(uint8_t(0xB0 + channel), images.keyOnImage);
        return images;
    }
    // A drum. The bass drum and the tom-tom take the note's pitch on their own channel; the
    // snare, cymbal and hi-hat sound at the fixed pitches of channels 7 and 8.
    if (voice == 7 || voice == 9) {
        const Pitch p = notePitch(note);
        images.freqLowImage = uint8_t(p.fNumber & 0xFF);
        images.keyOnImage = uint8_t((p.fNumber >> 8) | (p.block << 2));
        oplWrite(uint8_t(0xA0 + channel), images.freqLowImage);
        oplWrite(uint8_t(0xB0 + channel), images.keyOnImage);
    }
    MusicState& s = state();
    s.rhythmImage = uint8_t(s.rhythmImage | rhythmKeyBit(voice));
    oplWrite(0xBD, uint8_t(s.rhythmImage | kRhythmOn));
    return images;
}

void noteOff(uint8_t voice, uint8_t keyOnImage, uint8_t freqLowImage) {
    const uint8_t channel = uint8_t(voice - 1);
    if (channel <= 8 && (melodic() || voice <= 7 || voice == 9)) {
        oplWrite(uint8_t(0xB0 + channel), uint8_t(keyOnImage & ~kKeyOnBit));
        oplWrite(uint8_t(0xA0 + channel), freqLowImage);
    }
    if (!melodic() && voice >= 7) {
        MusicState& s = state();
        s.rhythmImage = uint8_t(s.rhythmImage & ~rhythmKeyBit(voice));
        oplWrite(0xBD, s.rhythmImage);
    }
}

void allVoicesOff(uint8_t keyOnImage, uint8_t freqLowImage) {
    const uint8_t last = melodic() ? 9 : 11;
    for (uint8_t voice = 1; voice <= last; ++voice) noteOff(voice, keyOnImage, freqLowImage);
}

}  // namespace music
