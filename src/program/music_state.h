// Variables and fixed tables of the music subsystem: the synthesizer's voice layout and register
// images, the instrument bank's tables, the eleven per-voice playback records and the song
// clock. Everything has its size fixed here; nothing is allocated.
#pragma once

#include <cstdint>

#include "formats/bank_layout.h"
#include "formats/song_layout.h"

namespace music {

constexpr int kVoiceCount = formats::kSongVoices;            // voices 1 to 11
constexpr int kBankNameEntries = formats::kBankNameEntries;  // bankNameTable
constexpr int kInstrumentSlots = formats::kInstrumentSlots;  // instrumentTable
constexpr int kSlotBytes = formats::kInstrumentRecordBytes;  // one instrumentTable slot
constexpr int kFnumTableWords = 132;  // the octave's twelve F-numbers, eleven times over
// Instrument events a 64 KiB song block can hold, for the resolution flags.
constexpr int kMaxInstrumentEvents = formats::kSongMaxInstrumentEvents;

// One voice's playback record. The loader fills the track fields; the sequencer keeps the
// playback fields. Positions are offsets from the start of blockSong.
struct SongVoice {
    int16_t noteTrackTicks = 0;        // length of the note track, as the song gives it
    int16_t noteTicksLeft = 0;         // ticks still to run of the current note or rest
    uint8_t keyOnImage = 0;            // register 0xB0+channel value of the last note
    uint8_t freqLowImage = 0;          // register 0xA0+channel value of the last note
    int16_t instrumentEventCount = 0;  // events in the instrument track
    int16_t instrumentEventsDone = 0;  // of those, already applied
    uint16_t firstNoteEvent = 0;
    uint16_t nextNoteEvent = 0;
    uint16_t firstInstrumentEvent = 0;
    uint16_t nextInstrumentEvent = 0;
    int16_t noteTrackPosition = 0;  // sum of the durations of the notes and rests started
};

// One name of the bank: the low byte of its record index, then its 9 name bytes.
struct BankNameEntry {
    uint8_t recordIndex = 0;
    uint8_t name[9] = {};
};
static_assert(sizeof(BankNameEntry) == 10);

struct FnumTable {
    uint16_t word[kFnumTableWords];
};

// The F-numbers of C, C#, ... B in one octave, stored eleven times over.
constexpr FnumTable storedFnumTable() {
    constexpr uint16_t octave[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B1, 0x1C9,
                                     0x1E5, 0x201, 0x221, 0x241, 0x263, 0x287};
    FnumTable t{};
    for (int i = 0; i < kFnumTableWords; ++i) t.word[i] = octave[i % 12];
    return t;
}

struct MusicState {
    // The bank file's name, NUL-terminated, as DOS is given it.
    char bankFileName[13] = "standard.bnk";

    // Voice layout: 1 nine melodic voices, 0 six melodic voices and five drums.
    uint8_t melodicMode = 0;
    // What register 0xBD is meant to hold: 0x20 rhythm mode, bits 4-0 the drums keyed on.
    uint8_t rhythmImage = 0;
    FnumTable fnumTable = storedFnumTable();

    // The song's per-voice records, voice 1 first.
    SongVoice songVoice[kVoiceCount] = {};
    uint16_t songReadPos = 0;  // the loader's position in blockSong
    uint16_t songTime = 0;     // the song tick being played
    uint8_t songFinished = 0;  // inside songTick: 1 until a voice still has note ticks to run

    // The bank's tables.
    BankNameEntry bankNameTable[kBankNameEntries] = {};
    uint16_t instrumentCount = 0;  // entries of bankNameTable filled
    uint8_t instrumentTable[kInstrumentSlots][kSlotBytes] = {};
    uint16_t bankReadPos = 0;  // the parser's position in blockBank

    // Which instrument events of the song hold a reference after name resolution, one bit
    // per event, counted over the voices in order from instrumentEventBase. An event whose
    // name the bank does not know keeps its name bytes, which cannot be told from a
    // reference by looking at them.
    uint16_t instrumentEventBase[kVoiceCount] = {};
    uint8_t eventResolved[(kMaxInstrumentEvents + 7) / 8] = {};
};

}  // namespace music
