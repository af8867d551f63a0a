#include "music/song_loader.h"

#include "formats/show_layout.h"
#include "pc/pc.h"
#include "show/data_segment.h"

namespace music {
namespace {

constexpr uint16_t kHeaderBytes = 201;
constexpr uint16_t kModeByte = 53;
constexpr uint16_t kTrackNameBytes = 15;
constexpr uint16_t kTempoEventBytes = 6;
constexpr uint16_t kNoteEventBytes = 4;
constexpr uint16_t kInstrumentEventBytes = 14;
constexpr uint16_t kVolumeEventBytes = 6;
constexpr uint16_t kPitchEventBytes = 6;
constexpr uint32_t kMaxNoteEvents = 65536 / kNoteEventBytes;

uint16_t& readPos() {
    return show::ds().music.songReadPos;
}

void skip(uint16_t bytes) {
    readPos() = uint16_t(readPos() + bytes);
}

uint16_t wordAt(uint16_t pos) {
    return pc::peekw(show::blockPtr(assets::blockSong, pos));
}

uint16_t readWord() {
    const uint16_t w = wordAt(readPos());
    skip(2);
    return w;
}

// Steps over a count field and its events.
void skipTrack(uint16_t eventBytes) {
    skip(kTrackNameBytes);
    const uint16_t count = readWord();
    skip(uint16_t(eventBytes * count));
}

}  // namespace

void loadSong() {
    MusicState& s = show::ds().music;
    readPos() = 0;
    s.melodicMode = pc::peekb(show::blockPtr(assets::blockSong, kModeByte));
    skip(kHeaderBytes);
    const uint16_t tempoEvents = readWord();
    skip(uint16_t(kTempoEventBytes * tempoEvents));

    for (SongVoice& r : s.songVoice) {
        skip(kTrackNameBytes);
        r.firstNoteEvent = r.nextNoteEvent = uint16_t(readPos() + 2);
        r.noteTrackTicks = int16_t(readWord());
        r.noteTicksLeft = 0;
        if (r.noteTrackTicks > 0) {
            uint16_t total = 0;
            for (uint32_t n = 0; total < uint16_t(r.noteTrackTicks) && n < kMaxNoteEvents; ++n) {
                total = uint16_t(total + wordAt(uint16_t(readPos() + 2)));
                skip(kNoteEventBytes);
            }
        }

        skip(kTrackNameBytes);
        r.firstInstrumentEvent = r.nextInstrumentEvent = uint16_t(readPos() + 2);
        r.instrumentEventCount = int16_t(readWord());
        r.instrumentEventsDone = 0;
        skip(uint16_t(kInstrumentEventBytes * uint16_t(r.instrumentEventCount)));

        skipTrack(kVolumeEventBytes);
        skipTrack(kPitchEventBytes);
    }
}

}  // namespace music
