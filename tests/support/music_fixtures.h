// The music fixtures of the tests: banks and songs built byte by byte, written straight from the
// BNK and ROL layouts so that they do not depend on the code under test, and the synthesizer
// writes read back from the machine's trace.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"
#include "support/temp_dir.h"
#include "vpc/trace.h"

namespace fixtures {

// ---------------------------------------------------------------------------------------------
// Banks

// One operator's thirteen bytes, in bank order.
struct Operator {
    uint8_t keyScaleLevel = 0, multiplier = 0, feedback = 0, attackRate = 0, sustainLevel = 0,
            sustaining = 0, decayRate = 0, releaseRate = 0, totalLevel = 0, tremolo = 0,
            vibrato = 0, keyScaleRate = 0, connection = 0;
};

struct Instrument {
    uint8_t percussive = 0;
    uint8_t percussionVoice = 0;
    Operator modulator;
    Operator carrier;
    uint8_t modulatorWave = 0;
    uint8_t carrierWave = 0;
};

using Record = std::array<uint8_t, 30>;
Record recordBytes(const Instrument& instrument);
// A record whose 30 bytes all differ: byte k is seed + k.
Record patternRecord(uint8_t seed);

struct NameRecord {
    std::string name;  // up to 9 bytes, NUL-filled; exactly 9 leaves no NUL
    uint16_t index = 0;
    uint8_t inUse = 1;
};

// Header (version 1.0, "ADLIB-", counts and offsets as a bank editor writes them), the name
// records from offset 28, then the records.
std::vector<uint8_t> makeBank(const std::vector<NameRecord>& names,
                              const std::vector<Record>& records);
// Names "INS0", "INS1", ... each pointing to its own record, records patternRecord(10 * i).
std::vector<uint8_t> makePatternBank(int count);
// `bank` padded with zero bytes to `size`.
std::vector<uint8_t> padded(std::vector<uint8_t> bank, size_t size);

// ---------------------------------------------------------------------------------------------
// Songs

struct Note {
    uint16_t note = 0;  // 0: a rest
    uint16_t duration = 0;
};

struct InstrumentChange {
    uint16_t time = 0;
    std::string name;  // up to 9 bytes, NUL-filled
};

struct Track {
    std::vector<Note> notes;
    std::optional<int16_t> length;  // default: the sum of the durations
    std::vector<InstrumentChange> instruments;
    uint16_t volumeEvents = 0;
    uint16_t pitchEvents = 0;
    uint8_t filler = 0;  // volume and pitch events and track names are filled with it
};

Track track(std::vector<Note> notes, std::vector<InstrumentChange> instruments = {});
Track instrumentsOnly(std::vector<InstrumentChange> instruments);

// Where the builder put each voice's parts, as offsets into the song.
struct VoiceLayout {
    uint16_t lengthField = 0;      // the note track's length field
    uint16_t firstNote = 0;        // just after it
    uint16_t countField = 0;       // the instrument track's count field
    uint16_t firstInstrument = 0;  // just after it
};

struct Song {
    std::vector<uint8_t> bytes;
    std::array<VoiceLayout, 11> voices{};
    uint16_t end = 0;  // just after voice 11's pitch track
};

// Voices beyond those given are empty. `tempoEvents` tempo events are written before the voices.
Song makeSong(uint8_t mode, const std::vector<Track>& voices, uint16_t tempoEvents = 0,
              uint8_t filler = 0);

// ---------------------------------------------------------------------------------------------
// Synthesizer writes

struct RegWrite {
    int reg = 0;
    int value = 0;
    bool operator==(const RegWrite&) const = default;
};
std::ostream& operator<<(std::ostream& out, const RegWrite& w);

// The (register, value) pairs written to ports 0x388/0x389 in trace events [from, end).
std::vector<RegWrite> oplWrites(const vpc::TraceLog& trace, size_t from = 0, size_t end = SIZE_MAX);
// Every register's last value after `writes`; -1 where none was written.
std::array<int, 256> registerImage(const std::vector<RegWrite>& writes);

// ---------------------------------------------------------------------------------------------
// Plans: the same banks and songs described by their contents

struct BankInstrument {
    std::string name;
    uint8_t percussionVoice = 0;  // 0 melodic, 6-10 drums
};

// makeBank's bank of named instruments: name i points to record i, whose bytes other than the
// two flags are i + 1; names longer than 9 bytes are cut.
std::vector<uint8_t> makeBank(const std::vector<BankInstrument>& instruments);

struct SongVoicePlan {
    std::vector<std::pair<uint16_t, uint16_t>> notes;  // (note, duration)
    bool explicitLength = false;
    int16_t length = 0;  // used when explicitLength, else the sum of the durations
    std::vector<std::pair<uint16_t, std::string>> instruments;  // (time, name)
    uint16_t volumeEvents = 1;
    uint16_t pitchEvents = 1;
};

struct SongPlan {
    uint8_t mode = 0;  // 0 percussion, 1 melodic
    uint16_t tempoEvents = 1;
    SongVoicePlan voices[11];
};

// makeSong's song of the plan's voices; names longer than 9 bytes are cut.
std::vector<uint8_t> makeSong(const SongPlan& plan);

// Where the fields of voice `voice` (1-11) lie in a song made by makeSong.
struct SongOffsets {
    size_t tempoCount = 0;
    size_t noteLength[11] = {};
    size_t instrumentCount[11] = {};
    size_t volumeCount[11] = {};
    size_t pitchCount[11] = {};
    size_t end = 0;
};
SongOffsets songOffsets(const SongPlan& plan);

// Writes `bytes` to a fresh file under the test temp folder and returns its path.
std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes);
std::string writeTempFile(const std::string& name, const std::string& text);

}  // namespace fixtures
