#include "importers/music_rol_writer.h"

#include <bit>
#include <string>

#include "formats/bank_layout.h"
#include "formats/song_layout.h"

namespace packtool {

namespace {

class Out {
  public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v & 0xFF));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void f32(float v) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        u16(static_cast<uint16_t>(bits & 0xFFFF));
        u16(static_cast<uint16_t>(bits >> 16));
    }
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

void neutralTrack(Out& out, const std::string& name) {
    out.text(name, formats::kSongTrackNameBytes);
    out.u16(1);
    out.u16(0);
    out.f32(1.0f);
}

}  // namespace

size_t rolSize(const RolSong& song) {
    using namespace formats;
    // A track's name, its count field, and one event for the neutral tempo, volume and pitch
    // tracks.
    constexpr size_t kTrackHead = kSongTrackNameBytes + kSongTrackCountBytes;
    size_t size = kSongHeaderBytes + kSongTrackCountBytes + kSongTempoEventBytes;
    for (const RolVoice& v : song.voices) {
        size += kTrackHead + kSongNoteEventBytes * v.notes.size() + kTrackHead +
                kSongInstrumentEventBytes * v.instruments.size() + kTrackHead +
                kSongVolumeEventBytes + kTrackHead + kSongPitchEventBytes;
    }
    return size;
}

std::vector<uint8_t> writeRol(const RolSong& song) {
    Out out;
    out.u16(0);  // version 0.4
    out.u16(4);
    out.text("\\roll\\default", 40);
    out.u16(song.ticksPerBeat);
    out.u16(song.beatsPerBar);
    out.u16(48);  // the editor's vertical and horizontal scale
    out.u16(56);
    out.u8(0);
    out.u8(song.mode);
    out.text("", 128);
    out.text("Tempo", formats::kSongTrackNameBytes);
    // The show advances one tick per timer tick; the header says the tempo that matches it.
    out.f32(static_cast<float>(kTimerTicksPerSecond * 60.0 / song.ticksPerBeat));
    out.u16(1);
    out.u16(0);
    out.f32(1.0f);
    for (size_t v = 0; v < song.voices.size(); ++v) {
        const RolVoice& voice = song.voices[v];
        const std::string n = std::to_string(v);
        out.text("Voice " + n, formats::kSongTrackNameBytes);
        uint32_t length = 0;
        for (const RolNote& note : voice.notes) length += note.ticks;
        out.u16(static_cast<uint16_t>(length));
        for (const RolNote& note : voice.notes) {
            out.u16(note.note);
            out.u16(note.ticks);
        }
        out.text("Timbre " + n, formats::kSongTrackNameBytes);
        out.u16(static_cast<uint16_t>(voice.instruments.size()));
        for (const RolInstrument& ins : voice.instruments) {
            out.u16(ins.time);
            out.text(ins.name, formats::kInstrumentNameBytes);
            out.u8(0);
            out.u16(0);
        }
        neutralTrack(out, "Volume " + n);
        neutralTrack(out, "Pitch " + n);
    }
    return out.take();
}

}  // namespace packtool
