#include "music/song_sequencer.h"

#include "formats/show_layout.h"
#include "formats/song_layout.h"
#include "music/bank.h"
#include "music/opl.h"
#include "pc/pc.h"
#include "program/data_segment.h"

namespace music {
namespace {

using formats::kSongInstrumentEventBytes;
using formats::kSongInstrumentNameAt;
using formats::kSongNoteDurationAt;
using formats::kSongNoteEventBytes;

MusicState& state() {
    return show::ds().music;
}

uint16_t songWord(uint16_t pos) {
    return pc::peekw(show::blockPtr(assets::blockSong, pos));
}

}  // namespace

void startSong() {
    MusicState& s = state();
    if (s.melodicMode != 1) {
        s.rhythmImage = kRhythmOn;
        oplWrite(0xBD, kRhythmOn);
    }
    resolveInstrumentNames();
    oplReset();
    for (SongVoice& r : s.songVoice) r.keyOnImage = r.freqLowImage = 0;
    rewindSong();
    // Channels 7 and 8 give the snare, hi-hat, tom-tom and cymbal their pitch; none keyed.
    oplWrite(0xA7, 0x01);  // F-number 0x201, block 2
    oplWrite(0xB7, 0x0A);
    oplWrite(0xA8, 0x57);  // F-number 0x157, block 2
    oplWrite(0xB8, 0x09);
}

void rewindSong() {
    MusicState& s = state();
    s.songTime = 0;
    for (uint8_t voice = 1; voice <= kVoiceCount; ++voice) {
        SongVoice& r = s.songVoice[voice - 1];
        noteOff(voice, r.keyOnImage, r.freqLowImage);
        r.keyOnImage = r.freqLowImage = 0;
        r.nextNoteEvent = r.firstNoteEvent;
        r.noteTicksLeft = 0;
        r.noteTrackPosition = 0;
        r.nextInstrumentEvent = r.firstInstrumentEvent;
        r.instrumentEventsDone = 0;
    }
}

void songTick() {
    MusicState& s = state();
    s.songFinished = 1;
    const uint8_t last = s.melodicMode == 1 ? 9 : kVoiceCount;
    for (uint8_t voice = 1; voice <= last; ++voice) {
        SongVoice& r = s.songVoice[voice - 1];
        applyInstrumentEvent(voice, r, s.songTime);
        advanceNoteTrack(voice, r);
        if (r.noteTicksLeft != 0) {
            r.noteTicksLeft = int16_t(r.noteTicksLeft - 1);
            s.songFinished = 0;
        }
    }
    s.songTime = uint16_t(s.songTime + 1);
    if (s.songFinished == 1) rewindSong();
}

void applyInstrumentEvent(uint8_t voice, SongVoice& r, uint16_t time) {
    if (r.instrumentEventsDone >= r.instrumentEventCount) return;
    if (songWord(r.nextInstrumentEvent) != time) return;
    if (instrumentEventResolved(voice, r.instrumentEventsDone)) {
        loadInstrument(voice, songWord(uint16_t(r.nextInstrumentEvent + kSongInstrumentNameAt)));
    }
    r.nextInstrumentEvent = uint16_t(r.nextInstrumentEvent + kSongInstrumentEventBytes);
    r.instrumentEventsDone = int16_t(r.instrumentEventsDone + 1);
}

void advanceNoteTrack(uint8_t voice, SongVoice& r) {
    if (r.noteTrackPosition >= r.noteTrackTicks) return;  // played out
    if (r.noteTicksLeft > 0) return;                      // still running
    const uint16_t note = songWord(r.nextNoteEvent);
    const uint16_t duration = songWord(uint16_t(r.nextNoteEvent + kSongNoteDurationAt));
    noteOff(voice, r.keyOnImage, r.freqLowImage);
    if (note != 0) {
        const NoteImages images = noteOn(voice, note);
        r.keyOnImage = images.keyOnImage;
        r.freqLowImage = images.freqLowImage;
    }
    r.noteTicksLeft = int16_t(duration);
    r.noteTrackPosition = int16_t(r.noteTrackPosition + duration);
    r.nextNoteEvent = uint16_t(r.nextNoteEvent + kSongNoteEventBytes);
}

}  // namespace music
