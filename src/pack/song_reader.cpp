#include "pack/song_reader.h"

#include <string>

#include "pack/le_bytes.h"

namespace pack {

namespace {

class Walker {
  public:
    explicit Walker(std::span<const uint8_t> song) : song_(song) {}

    size_t pos() const { return pos_; }
    void setVoice(int voice) { voice_ = voice; }

    // Step over `bytes` bytes, or say what would have been read outside the song.
    std::optional<PackProblem> skip(size_t bytes, const char* what) {
        if (bytes > song_.size() - pos_) {
            return fail(pos_, std::string(what) + " runs past the end of the song (" +
                                  std::to_string(bytes) + " bytes from here, " +
                                  std::to_string(song_.size() - pos_) + " left)");
        }
        pos_ += bytes;
        return std::nullopt;
    }

    std::optional<PackProblem> readU16(uint16_t& value, const char* what) {
        const size_t at = pos_;
        if (auto p = skip(2, what)) return p;
        value = pack::readU16(song_, at);
        return std::nullopt;
    }

    PackProblem fail(size_t offset, std::string rule) const {
        std::string item = "blockSong";
        if (voice_ > 0) item += " voice " + std::to_string(voice_);
        return PackProblem{item, static_cast<uint32_t>(offset), std::move(rule)};
    }

  private:
    std::span<const uint8_t> song_;
    size_t pos_ = 0;
    int voice_ = 0;
};

std::optional<PackProblem> walkNoteTrack(Walker& w, std::span<const uint8_t> song,
                                         SongVoiceTracks& v) {
    if (auto p = w.skip(kTrackNameBytes, "the note track name")) return p;
    uint16_t length = 0;
    if (auto p = w.readU16(length, "the note track length")) return p;
    v.noteTrackTicks = static_cast<int16_t>(length);
    v.firstNoteEvent = w.pos();
    if (v.noteTrackTicks <= 0) return std::nullopt;
    // The loader adds durations in an unsigned 16-bit total until it reaches the length; the
    // sequencer adds them to a signed 16-bit position. They count the same events only while the
    // total stays at or below 32,767, so a track that goes further is refused.
    uint32_t total = 0;
    while (total < static_cast<uint32_t>(v.noteTrackTicks)) {
        const size_t at = w.pos();
        if (auto p = w.skip(kNoteEventBytes, "the note events")) return p;
        total += pack::readU16(song, at + formats::kSongNoteDurationAt);
        ++v.noteEventCount;
        if (total > static_cast<uint32_t>(kMaxTrackTicks)) {
            return w.fail(at, "note durations add up to " + std::to_string(total) +
                                  " ticks, past the 32,767 a track can hold");
        }
    }
    return std::nullopt;
}

std::optional<PackProblem> walkVoice(Walker& w, std::span<const uint8_t> song, SongVoiceTracks& v) {
    if (auto p = walkNoteTrack(w, song, v)) return p;

    if (auto p = w.skip(kTrackNameBytes, "the instrument track name")) return p;
    const size_t countAt = w.pos();
    uint16_t count = 0;
    if (auto p = w.readU16(count, "the instrument event count")) return p;
    v.instrumentEventCount = static_cast<int16_t>(count);
    v.firstInstrumentEvent = w.pos();
    if (v.instrumentEventCount < 0) {
        return w.fail(countAt, "the instrument event count " +
                                   std::to_string(v.instrumentEventCount) + " is negative");
    }
    if (auto p = w.skip(kInstrumentEventBytes * count, "the instrument events")) return p;

    const char* names[2] = {"the volume track name", "the pitch track name"};
    const char* events[2] = {"the volume events", "the pitch events"};
    for (int t = 0; t < 2; ++t) {
        if (auto p = w.skip(kTrackNameBytes, names[t])) return p;
        uint16_t n = 0;
        if (auto p = w.readU16(n, events[t])) return p;
        if (auto p = w.skip(kFloatEventBytes * n, events[t])) return p;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PackProblem> walkSong(std::span<const uint8_t> song, SongWalk& walk) {
    walk = SongWalk{};
    Walker w(song);
    if (auto p = w.skip(kSongHeaderBytes, "the 201-byte header")) return p;
    walk.melodicMode = song[kModeOffset];
    if (walk.melodicMode > 1) {
        return w.fail(kModeOffset, "the mode byte is " + std::to_string(walk.melodicMode) +
                                       ", neither 0 (percussion) nor 1 (melodic)");
    }
    uint16_t tempoEvents = 0;
    if (auto p = w.readU16(tempoEvents, "the tempo event count")) return p;
    if (auto p = w.skip(kFloatEventBytes * tempoEvents, "the tempo events")) return p;
    for (int voice = 1; voice <= kSongVoices; ++voice) {
        w.setVoice(voice);
        if (auto p = walkVoice(w, song, walk.voices[voice - 1])) return p;
    }
    walk.end = w.pos();
    return std::nullopt;
}

}  // namespace pack
