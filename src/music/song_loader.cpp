#include "music/song_loader.h"

#include "formats/show_layout.h"
#include "formats/song_layout.h"
#include "pc/pc.h"
#include "program/data_segment.h"

namespace music {
namespace {

using namespace formats;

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
    skip(kSongTrackCountBytes);
    return w;
}

// Steps over a count field and its events.
void skipTrack(uint16_t eventBytes) {
    skip(kSongTrackNameBytes);
    const uint16_t count = readWord();
    skip(uint16_t(eventBytes * count));
}

}  // namespace

void loadSong() {
    MusicState& s = show::ds().music;
    readPos() = 0;
    s.melodicMode = pc::peekb(show::blockPtr(assets::blockSong, kSongModeAt));
    skip(kSongHeaderBytes);
    const uint16_t tempoEvents = readWord();
    skip(uint16_t(kSongTempoEventBytes * tempoEvents));

    for (SongVoice& r : s.songVoice) {
        skip(kSongTrackNameBytes);
        r.firstNoteEvent = r.nextNoteEvent = uint16_t(readPos() + kSongTrackCountBytes);
        r.noteTrackTicks = int16_t(readWord());
        r.noteTicksLeft = 0;
        if (r.noteTrackTicks > 0) {
            uint16_t total = 0;
            for (uint32_t n = 0; total < uint16_t(r.noteTrackTicks) && n < kSongMaxNoteEvents;
                 ++n) {
                total = uint16_t(total + wordAt(uint16_t(readPos() + kSongNoteDurationAt)));
                skip(kSongNoteEventBytes);
            }
        }

        skip(kSongTrackNameBytes);
        r.firstInstrumentEvent = r.nextInstrumentEvent = uint16_t(readPos() + kSongTrackCountBytes);
        r.instrumentEventCount = int16_t(readWord());
        r.instrumentEventsDone = 0;
        skip(uint16_t(kSongInstrumentEventBytes * uint16_t(r.instrumentEventCount)));

        skipTrack(kSongVolumeEventBytes);
        skipTrack(kSongPitchEventBytes);
    }
}

}  // namespace music
