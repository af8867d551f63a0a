// The show's song loader, modelled on the host: it steps over the 201-byte header and the tempo
// track, then for each of the eleven voices over the note track (whose end is found only by adding
// up durations), the instrument, volume and pitch tracks. The walk never reads outside `song` and
// reports where it would leave it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "formats/song_layout.h"
#include "pack/pack_problem.h"

namespace pack {

// The layout is formats/song_layout.h.
constexpr int kSongVoices = formats::kSongVoices;
constexpr size_t kSongHeaderBytes = formats::kSongHeaderBytes;
constexpr size_t kTrackNameBytes = formats::kSongTrackNameBytes;
constexpr size_t kNoteEventBytes = formats::kSongNoteEventBytes;
constexpr size_t kInstrumentEventBytes = formats::kSongInstrumentEventBytes;
constexpr size_t kFloatEventBytes = formats::kSongTempoEventBytes;  // tempo, volume and pitch
constexpr size_t kModeOffset = formats::kSongModeAt;
constexpr int32_t kMaxTrackTicks = formats::kSongMaxTrackTicks;  // positions are signed 16-bit

struct SongVoiceTracks {
    int16_t noteTrackTicks = 0;
    size_t firstNoteEvent = 0;
    size_t noteEventCount = 0;  // the events the loader steps over
    int16_t instrumentEventCount = 0;
    size_t firstInstrumentEvent = 0;
};

struct SongWalk {
    uint8_t melodicMode = 0;
    std::array<SongVoiceTracks, kSongVoices> voices{};
    size_t end = 0;  // where the loader stops, after the pitch track of voice 11
};

// nullopt and `walk` filled when the loader's walk stays inside `song` and the sequencer will play
// exactly the note events the loader counted; otherwise the first place where that fails.
std::optional<PackProblem> walkSong(std::span<const uint8_t> song, SongWalk& walk);

}  // namespace pack
