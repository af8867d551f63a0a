// A song is refused only where the show's walkers would leave their data or where what the show
// does is not defined: the loader's walk stays inside the song (see song_reader.h), the bank it
// will play with passes checkBank, pitched notes lie in 12-107 (the pitch table's eight blocks),
// and in percussion mode no instrument is a drum without an operator of its own (percussion voice
// above 10) and no two-operator instrument is loaded on voice 10 or 11, which have no
// two-operator channel. Everything else the show plays as defined, and where that is likely not
// what the composer meant, a warning says what will happen: a name the bank lacks (its events
// change nothing), an instrument event that does not come after the one before it (it and the
// voice's later events are never applied), and an instrument loaded on a voice of another kind
// (a one-operator drum programs its own drum's operator whichever voice it is loaded on; a
// two-operator instrument on the snare drum or tom-tom voice programs both operators of that
// channel).
#include "pack/song_check.h"

#include <cstdio>
#include <string>

#include "formats/bank_layout.h"
#include "formats/song_layout.h"
#include "pack/bank_check.h"
#include "pack/bank_reader.h"
#include "pack/le_bytes.h"
#include "pack/song_reader.h"

namespace pack {

namespace {

constexpr size_t kMaxSongBytes = formats::kSongBlockBytes;
constexpr int kLowestNote = formats::kSongLowestNote;
constexpr int kHighestNote = formats::kSongHighestNote;

std::string printable(const uint8_t* name) {
    std::string out;
    for (int i = 0; i < kInstrumentNameBytes && name[i] != 0; ++i) {
        if (name[i] >= 0x20 && name[i] < 0x7F) {
            out += static_cast<char>(name[i]);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", name[i]);
            out += hex;
        }
    }
    return out;
}

PackProblem voiceProblem(int voice, size_t offset, std::string rule) {
    return PackProblem{"blockSong voice " + std::to_string(voice), static_cast<uint32_t>(offset),
                       std::move(rule)};
}

bool pitchIsPlayed(uint8_t melodicMode, int voice) {
    if (melodicMode == 1) return voice <= 9;
    return voice <= 7 || voice == 9;
}

// The drum whose single operator an instrument of percussion voice 7-10 programs, and the drum
// each percussion-mode voice 7-11 plays.
const char* drumOfInstrument(uint8_t percussionVoice) {
    static const char* const names[] = {"snare drum", "tom-tom", "cymbal", "hi-hat"};
    return names[percussionVoice - 7];
}

const char* drumOfVoice(int voice) {
    static const char* const names[] = {"bass drum", "snare drum", "tom-tom", "cymbal", "hi-hat"};
    return names[voice - 7];
}

struct EventPlace {
    int voice;
    size_t at;         // the instrument event in the song
    std::string name;  // printable
};

// What loading an instrument of `percussionVoice` on `voice` does in percussion mode: nullopt
// when it is what the voice is for, otherwise a refusal (`refuse`) or a warning.
std::optional<std::string> loadOnVoice(int voice, uint8_t percussionVoice, bool& refuse) {
    refuse = false;
    const bool oneOperator = percussionVoice >= 7;
    if (percussionVoice > 10) {
        refuse = true;
        return "is a drum of percussion voice " + std::to_string(percussionVoice) +
               ", which has no operator of its own";
    }
    if (oneOperator) {
        if (voice >= 8 && percussionVoice == voice - 1) return std::nullopt;
        std::string what = std::string("is a one-operator ") + drumOfInstrument(percussionVoice) +
                           ": loaded on this voice it programs the " +
                           drumOfInstrument(percussionVoice) + "'s operator, not this voice's";
        return what;
    }
    if (voice <= 7) return std::nullopt;
    if (voice >= 10) {
        refuse = true;
        return std::string("is a two-operator instrument, which the ") + drumOfVoice(voice) +
               " voice has no channel for";
    }
    // Voice 8: channel 7, the hi-hat's operator and the snare drum's; voice 9: channel 8, the
    // tom-tom's and the cymbal's.
    return std::string("is a two-operator instrument: on the ") + drumOfVoice(voice) +
           " voice it programs both operators of channel " + std::to_string(voice - 1) +
           (voice == 8 ? ", the snare drum's from its carrier and the hi-hat's from its modulator"
                       : ", the tom-tom's from its modulator and the cymbal's from its carrier");
}

std::optional<PackProblem> checkInstrumentEvents(std::span<const uint8_t> song,
                                                 std::span<const uint8_t> bank,
                                                 const BankWalk& names, const SongWalk& walk,
                                                 int voice, std::vector<PackProblem>* warnings) {
    const SongVoiceTracks& v = walk.voices[voice - 1];
    const size_t instruments = names.names.size();
    auto warn = [&](size_t at, std::string rule) {
        if (warnings) warnings->push_back(voiceProblem(voice, at, std::move(rule)));
    };
    uint16_t previousTime = 0;
    bool heldBack = false;  // an earlier event of this voice is never applied
    for (int j = 0; j < v.instrumentEventCount; ++j) {
        const size_t at = v.firstInstrumentEvent + kInstrumentEventBytes * j;
        const uint16_t time = readU16(song, at);
        const uint8_t* name = song.data() + at + formats::kSongInstrumentNameAt;
        const std::string quoted = "instrument \"" + printable(name) + "\"";
        if (j > 0 && time <= previousTime && !heldBack) {
            heldBack = true;
            warn(at, "the " + quoted + " event at tick " + std::to_string(time) +
                         " does not come after the one at tick " + std::to_string(previousTime) +
                         ": it is never applied, and neither is any later instrument event of "
                         "this voice (the show applies only the next event, at its exact tick)");
        }
        previousTime = time;
        const BankNameEntry* found = nullptr;
        for (const BankNameEntry& entry : names.names) {
            if (instrumentNamesMatch(name, entry.name.data())) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) {
            warn(at + formats::kSongInstrumentNameAt,
                 quoted +
                     " is not in the pack's bank: its event changes nothing and the voice "
                     "keeps its instrument, unless a standard.bnk beside the show holds it");
            continue;
        }
        if (walk.melodicMode == 1) continue;
        const uint8_t percussionVoice =
            bank[instrumentRecordOffset(instruments, found->slot) + formats::kPercussionVoiceAt];
        bool refuse = false;
        if (auto what = loadOnVoice(voice, percussionVoice, refuse)) {
            if (refuse)
                return voiceProblem(voice, at + formats::kSongInstrumentNameAt,
                                    quoted + " " + *what);
            warn(at + formats::kSongInstrumentNameAt, quoted + " " + *what);
        }
    }
    return std::nullopt;
}

std::optional<PackProblem> checkNotes(std::span<const uint8_t> song, const SongWalk& walk,
                                      int voice) {
    if (!pitchIsPlayed(walk.melodicMode, voice)) return std::nullopt;
    const SongVoiceTracks& v = walk.voices[voice - 1];
    for (size_t j = 0; j < v.noteEventCount; ++j) {
        const size_t at = v.firstNoteEvent + kNoteEventBytes * j;
        const uint16_t note = readU16(song, at);
        if (note != 0 && (note < kLowestNote || note > kHighestNote)) {
            return voiceProblem(
                voice, at,
                "note " + std::to_string(note) + " lies outside the playable notes 12 to 107");
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<PackProblem> checkSong(std::span<const uint8_t> song, std::span<const uint8_t> bank,
                                     std::vector<PackProblem>* warnings) {
    if (song.size() > kMaxSongBytes) {
        return PackProblem{
            "blockSong", static_cast<uint32_t>(kMaxSongBytes),
            "the song is " + std::to_string(song.size()) + " bytes, more than one 64 KiB block"};
    }
    SongWalk walk;
    if (auto p = walkSong(song, walk)) return p;
    if (auto p = checkBank(bank)) return p;
    const BankWalk names = walkBankNames(bank);
    for (int voice = 1; voice <= kSongVoices; ++voice) {
        if (auto p = checkInstrumentEvents(song, bank, names, walk, voice, warnings)) return p;
        if (auto p = checkNotes(song, walk, voice)) return p;
    }
    return std::nullopt;
}

}  // namespace pack
