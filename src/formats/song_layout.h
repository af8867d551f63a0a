// The song (ROL, version 0.4) as the show's song loader walks it: used by the show's loader and
// sequencer, by the pack's song check and by the importers that write songs.
//
// Layout: a 201-byte header (the mode byte at 53), a 16-bit tempo event count and 6-byte tempo
// events, then eleven voice sections. Each voice section: a 15-byte note track name, the 16-bit
// signed note track length in ticks and 4-byte note events (note, duration) until their
// durations reach that length; a 15-byte instrument track name, a 16-bit count and 14-byte
// instrument events (time, 9-byte name, filler, editor's number); a 15-byte volume track name, a
// count and 6-byte events; a 15-byte pitch track name, a count and 6-byte events.
//
// Freestanding: no standard library beyond the integer types, no allocation.
#pragma once

#include <cstdint>

namespace formats {

inline constexpr int kSongVoices = 11;
inline constexpr uint16_t kSongHeaderBytes = 201;
inline constexpr uint16_t kSongModeAt = 53;  // 0 percussion, 1 melodic
inline constexpr uint16_t kSongTrackNameBytes = 15;
inline constexpr uint16_t kSongTrackCountBytes = 2;  // a length or count before the events
inline constexpr uint16_t kSongNoteEventBytes = 4;   // note (0 a rest), duration
inline constexpr uint16_t kSongNoteDurationAt = 2;
inline constexpr uint16_t kSongInstrumentEventBytes = 14;
inline constexpr uint16_t kSongInstrumentNameAt = 2;  // the 9-byte name inside the event
inline constexpr uint16_t kSongTempoEventBytes = 6;   // time, float multiplier
inline constexpr uint16_t kSongVolumeEventBytes = 6;  // time, float multiplier
inline constexpr uint16_t kSongPitchEventBytes = 6;   // time, float bend
static_assert(kSongTempoEventBytes == kSongVolumeEventBytes &&
              kSongVolumeEventBytes == kSongPitchEventBytes);
// A note track's position is signed 16-bit.
inline constexpr int32_t kSongMaxTrackTicks = 32767;
// The notes the pitch table covers: block 0 to 7 of twelve semitones.
inline constexpr uint16_t kSongLowestNote = 12;
inline constexpr uint16_t kSongHighestNote = 107;
// The most events of one kind a 64 KiB song block can hold.
inline constexpr uint32_t kSongBlockBytes = 65536;
inline constexpr uint32_t kSongMaxNoteEvents = kSongBlockBytes / kSongNoteEventBytes;
inline constexpr uint32_t kSongMaxInstrumentEvents = kSongBlockBytes / kSongInstrumentEventBytes;

}  // namespace formats
