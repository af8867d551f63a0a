// The song sequencer: plays the loaded song from the timer tick, one song tick per timer tick,
// through the note and instrument tracks of each voice, and starts over when every voice has
// played out its track.
#pragma once

#include <cstdint>

#include "program/music_state.h"

namespace music {

// Start-up, after loadSong and before the tick hook is installed: resolves the instrument names,
// resets the synthesizer, rewinds every track and sets the fixed pitches of channels 7 and 8.
void startSong();
// One song tick; called by the tick handler while songRunning is 1, with interrupts off.
void songTick();
// Keys every voice off with its last note's images, clears the images and rewinds every track.
// Called by startSong, by songTick at the end of the song, and twice at shutdown.
void rewindSong();

// Used by songTick only (voice 1-11, r its record). Loads the voice's next instrument event when
// its time equals `time`; an event whose name the bank lacked is consumed and the voice keeps
// its instrument.
void applyInstrumentEvent(uint8_t voice, SongVoice& r, uint16_t time);
// Starts the voice's next note or rest when the current one has run out, keying the previous
// note off first.
void advanceNoteTrack(uint8_t voice, SongVoice& r);

}  // namespace music
