// A Standard MIDI File (type 0 or 1) converted to a percussion-mode ROL song; the rules are in
// docs/midi-import.md. Every read is bounds-checked: a malformed file ends in ImportError, never in
// a read outside the file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/music_import.h"
#include "importers/music_rol_writer.h"
#include "importers/music_sources.h"
#include "importers/read_bytes.h"
#include "input_limits.h"

namespace packtool {

namespace {

constexpr int kMelodicVoices = 6;
constexpr int kDrumChannel = 9;  // channel 10 as musicians count
constexpr int kBeatTicks = 8;    // one beat: the longest a drum is keyed, or a note left held
constexpr uint32_t kDefaultTempo = 500000;  // microseconds a quarter note

class Reader {
  public:
    Reader(std::span<const uint8_t> bytes, const std::string& file, size_t base = 0)
        : bytes_(bytes), file_(file), base_(base) {}

    bool atEnd() const { return pos_ >= bytes_.size(); }
    size_t pos() const { return pos_; }

    [[noreturn]] void fail(const std::string& what) const {
        throw ImportError(file_, what + " (at byte " + std::to_string(base_ + pos_) + ")");
    }

    uint8_t u8(const char* what) {
        if (pos_ >= bytes_.size()) fail(std::string("the file ends inside ") + what);
        return bytes_[pos_++];
    }
    uint8_t peek(const char* what) {
        if (pos_ >= bytes_.size()) fail(std::string("the file ends inside ") + what);
        return bytes_[pos_];
    }
    uint32_t be(int n, const char* what) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | u8(what);
        return v;
    }
    uint32_t varLen(const char* what) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = u8(what);
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return v;
        }
        fail(std::string("a variable-length number in ") + what + " is longer than 4 bytes");
    }
    std::span<const uint8_t> take(size_t n, const char* what) {
        if (n > bytes_.size() - pos_) {
            fail(std::string(what) + " of " + std::to_string(n) + " bytes runs past the end");
        }
        auto s = bytes_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

  private:
    std::span<const uint8_t> bytes_;
    const std::string& file_;
    size_t base_;
    size_t pos_ = 0;
};

enum class EventKind : uint8_t { NoteOff, NoteOn, Program, Tempo };

struct Event {
    uint64_t tick = 0;
    uint32_t order = 0;  // file order, to keep the sort stable across tracks
    EventKind kind = EventKind::NoteOff;
    uint8_t channel = 0;
    uint8_t key = 0;     // note, or program
    uint32_t tempo = 0;  // microseconds a quarter note
};

struct Midi {
    uint16_t format = 0;
    uint16_t division = 0;
    std::vector<Event> events;
};

void readTrack(Reader& r, Midi& midi) {
    uint64_t tick = 0;
    uint8_t status = 0;  // running status
    while (!r.atEnd()) {
        tick += r.varLen("a delta time");
        uint8_t b = r.peek("an event");
        if (b >= 0x80) {
            r.u8("an event");
            if (b < 0xF0) status = b;  // system messages cancel nothing here, and set nothing
        } else if (status == 0) {
            r.fail("a data byte where an event's status byte was expected");
        } else {
            b = status;
        }
        if (b == 0xFF) {
            const uint8_t type = r.u8("a meta event");
            const uint32_t length = r.varLen("a meta event");
            auto data = r.take(length, "a meta event");
            if (type == 0x2F) return;  // end of track
            if (type == 0x51) {
                if (length != 3) r.fail("a tempo event whose length is not 3");
                const uint32_t tempo = (data[0] << 16) | (data[1] << 8) | data[2];
                if (tempo == 0) r.fail("a tempo of 0 microseconds a beat");
                midi.events.push_back({tick, 0, EventKind::Tempo, 0, 0, tempo});
            }
            continue;  // running status survives meta events, as many files expect
        }
        if (b == 0xF0 || b == 0xF7) {
            r.take(r.varLen("a system exclusive event"), "a system exclusive event");
            continue;
        }
        if (b >= 0xF0) r.fail("a system message that does not belong in a file");
        const uint8_t channel = b & 0x0F;
        const uint8_t type = b >> 4;
        const int dataBytes = (type == 0xC || type == 0xD) ? 1 : 2;
        uint8_t data[2] = {0, 0};
        for (int i = 0; i < dataBytes; ++i) {
            data[i] = r.u8("a channel event");
            if (data[i] >= 0x80) r.fail("a channel event's data byte is 128 or more");
        }
        if (type == 0x9 && data[1] > 0) {
            midi.events.push_back({tick, 0, EventKind::NoteOn, channel, data[0], 0});
        } else if (type == 0x8 || type == 0x9) {
            midi.events.push_back({tick, 0, EventKind::NoteOff, channel, data[0], 0});
        } else if (type == 0xC) {
            midi.events.push_back({tick, 0, EventKind::Program, channel, data[0], 0});
        }
    }
}

Midi readMidi(std::span<const uint8_t> bytes, const std::string& file) {
    Reader r(bytes, file);
    auto id = r.take(4, "the header chunk");
    if (!std::equal(id.begin(), id.end(), "MThd")) r.fail("not a MIDI file: no \"MThd\" header");
    const uint32_t headerLength = r.be(4, "the header chunk");
    if (headerLength < 6) r.fail("the header chunk is shorter than 6 bytes");
    auto header = r.take(headerLength, "the header chunk");
    Midi midi;
    midi.format = static_cast<uint16_t>((header[0] << 8) | header[1]);
    const uint16_t tracks = static_cast<uint16_t>((header[2] << 8) | header[3]);
    midi.division = static_cast<uint16_t>((header[4] << 8) | header[5]);
    if (midi.format > 1) {
        r.fail("MIDI type " + std::to_string(midi.format) + " is not read (only types 0 and 1)");
    }
    if (tracks == 0) r.fail("the file has no tracks");
    if (midi.division == 0) r.fail("the time division is 0");
    int read = 0;
    while (read < tracks) {
        if (r.atEnd()) {
            r.fail("the file ends after " + std::to_string(read) + " of its " +
                   std::to_string(tracks) + " tracks");
        }
        auto chunkId = r.take(4, "a chunk header");
        const uint32_t length = r.be(4, "a chunk header");
        const size_t start = r.pos();
        auto body = r.take(length, "a chunk");
        if (!std::equal(chunkId.begin(), chunkId.end(), "MTrk")) continue;  // unknown chunks
        Reader track(body, file, start);
        readTrack(track, midi);
        ++read;
    }
    for (size_t i = 0; i < midi.events.size(); ++i) midi.events[i].order = static_cast<uint32_t>(i);
    // Time order; at one tick, note-offs before note-ons so that a re-struck key sounds again.
    std::stable_sort(midi.events.begin(), midi.events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        const bool aOff = a.kind == EventKind::NoteOff, bOff = b.kind == EventKind::NoteOff;
        if (aOff != bOff) return aOff;
        return a.order < b.order;
    });
    return midi;
}

// MIDI ticks to timer ticks through the tempo map (or the SMPTE rate), rounded to the nearest.
class TimeMap {
  public:
    TimeMap(const Midi& midi, const std::string& file) : division_(midi.division) {
        if (division_ & 0x8000) {
            const int fps = 256 - (division_ >> 8);
            const int perFrame = division_ & 0xFF;
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0) {
                throw ImportError(file, "an SMPTE time division of " + std::to_string(fps) +
                                            " frames of " + std::to_string(perFrame) +
                                            " ticks is not one MIDI defines");
            }
            // Ticks per second as a fraction; 29 stands for 30000/1001 frames a second.
            smpteNum_ =
                fps == 29 ? 30000u * perFrame : static_cast<unsigned __int128>(fps) * perFrame;
            smpteDen_ = fps == 29 ? 1001u : 1u;
            return;
        }
        for (const Event& e : midi.events) {
            if (e.kind != EventKind::Tempo) continue;
            const Segment& last = segments_.back();
            const unsigned __int128 at =
                last.microsTimesDivision +
                (e.tick - last.tick) * static_cast<unsigned __int128>(last.tempo);
            segments_.push_back({e.tick, at, e.tempo});
        }
    }

    uint64_t timerTick(uint64_t tick) const {
        // timer ticks = seconds x 1193182 / 65536, rounded.
        unsigned __int128 num, den;
        if (division_ & 0x8000) {
            num = static_cast<unsigned __int128>(tick) * smpteDen_ * 1193182u;
            den = smpteNum_ * 65536u;
        } else {
            auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                       [](uint64_t t, const Segment& s) { return t < s.tick; });
            const Segment& s = *(it - 1);
            const unsigned __int128 micros =
                s.microsTimesDivision + (tick - s.tick) * static_cast<unsigned __int128>(s.tempo);
            num = micros * 1193182u;
            den = static_cast<unsigned __int128>(division_) * 65536u * 1000000u;
        }
        const unsigned __int128 result = (2 * num + den) / (2 * den);
        return result > UINT32_MAX ? UINT32_MAX : static_cast<uint64_t>(result);
    }

  private:
    struct Segment {
        uint64_t tick;
        unsigned __int128 microsTimesDivision;  // time of the segment's start, in us x division
        uint32_t tempo;
    };
    uint16_t division_;
    std::vector<Segment> segments_{Segment{0, 0, kDefaultTempo}};
    unsigned __int128 smpteNum_ = 0, smpteDen_ = 1;
};

struct Timed {
    uint64_t time = 0;  // timer ticks
    const Event* event = nullptr;
};

// One sounding stretch of a voice: from `start` until the next stretch starts; key -1 rests.
struct Stretch {
    uint64_t start = 0;
    int key = -1;
    uint8_t program = 0;
};

// What one voice of a channel plays: the channel reduced to one note at a time, the voice's rank
// choosing which. The voice of rank 1 plays the highest key held, rank 2 the second highest, and
// so on; a new strike of the key it plays sounds again; a note struck and released within one
// timer tick lasts that one tick. `polyphony` receives the most keys the channel holds at once.
std::vector<Stretch> reduceChannel(const std::vector<Timed>& events, int rank, int* polyphony) {
    std::vector<Stretch> out{{0, -1, 0}};
    std::array<int, 128> held{};
    std::array<bool, 128> shortKeys{};  // struck and released in the group at shortEnd - 1
    bool anyShort = false;
    uint64_t shortEnd = 0;
    uint8_t program = 0;
    int most = 0;
    size_t i = 0;
    while (i < events.size() || anyShort) {
        const uint64_t t = (anyShort && (i == events.size() || events[i].time >= shortEnd))
                               ? shortEnd
                               : events[i].time;
        if (anyShort && t >= shortEnd) {
            shortKeys.fill(false);
            anyShort = false;
        }
        std::array<bool, 128> struck{};
        while (i < events.size() && events[i].time == t) {
            const Event& e = *events[i].event;
            if (e.kind == EventKind::NoteOn) {
                ++held[e.key];
                struck[e.key] = true;
            } else if (e.kind == EventKind::NoteOff) {
                if (held[e.key] > 0) --held[e.key];
            } else if (e.kind == EventKind::Program) {
                program = e.key;
            }
            ++i;
        }
        int sounding = 0, chosen = -1;
        for (int k = 127; k >= 0; --k) {
            if (struck[k] && held[k] == 0) {
                shortKeys[k] = true;
                anyShort = true;
                shortEnd = t + 1;
            }
            if (held[k] > 0 || shortKeys[k]) {
                if (++sounding == rank) chosen = k;
            }
        }
        most = std::max(most, sounding);
        const bool restruck = chosen >= 0 && struck[chosen];
        if (chosen != out.back().key || restruck) {
            if (out.back().start == t) {
                out.back().key = chosen;
                out.back().program = program;
            } else {
                out.push_back({t, chosen, program});
            }
        }
    }
    if (polyphony != nullptr) *polyphony = most;
    return out;
}

int playableNote(int key) {
    while (key < 12) key += 12;
    while (key > 107) key -= 12;
    return key;
}

const char* instrumentFor(uint8_t program) {
    static const char* const families[16] = {
        "PIANO1", "VIBES1", "ORGAN1", "GUITAR1", "BASS1", "STRINGS1", "CHOIR1", "BRASS1",
        "REED1",  "FLUTE1", "LEAD1",  "PAD1",    "PAD1",  "PLUCK1",   "BELL1",  "PAD1"};
    return families[(program >> 3) & 15];
}

// General MIDI drum keys to the five drum voices (7-11); 0 drops the key.
int drumVoice(int key) {
    switch (key) {
        case 35:
        case 36:
            return 7;  // bass drums
        case 37:
        case 38:
        case 39:
        case 40:
            return 8;  // snares, clap
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50:
            return 9;  // toms
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59:
            return 10;  // cymbals
        case 42:
        case 44:
        case 46:
            return 11;  // hi-hats
        default:
            return 0;
    }
}

void checkLength(uint64_t end, const std::string& file) {
    if (end > static_cast<uint64_t>(kMaxRolTicks)) {
        throw ImportError(file, "the song lasts " + std::to_string(end) +
                                    " timer ticks, more than the 32,767 a track holds "
                                    "(about 30 minutes)");
    }
}

void appendNote(RolVoice& voice, int note, uint64_t ticks) {
    if (ticks == 0) return;
    if (note == 0 && !voice.notes.empty() && voice.notes.back().note == 0) {
        voice.notes.back().ticks = static_cast<uint16_t>(voice.notes.back().ticks + ticks);
        return;
    }
    voice.notes.push_back({static_cast<uint16_t>(note), static_cast<uint16_t>(ticks)});
}

RolVoice melodicVoice(const std::vector<Stretch>& stretches, const std::string& file) {
    RolVoice voice;
    // The last stretch is the silence after the last note-off; it is not written.
    for (size_t s = 0; s + 1 < stretches.size(); ++s) {
        const Stretch& st = stretches[s];
        const uint64_t end = stretches[s + 1].start;
        checkLength(end, file);
        if (st.key >= 0) {
            const char* name = instrumentFor(st.program);
            if (voice.instruments.empty() || voice.instruments.back().name != name) {
                voice.instruments.push_back({static_cast<uint16_t>(st.start), name});
            }
        }
        appendNote(voice, st.key >= 0 ? playableNote(st.key) : 0, end - st.start);
    }
    if (!stretches.empty() && stretches.back().key >= 0) {
        // A note still held when the file ends sounds for one beat.
        const Stretch& st = stretches.back();
        checkLength(st.start + kBeatTicks, file);
        const char* name = instrumentFor(st.program);
        if (voice.instruments.empty() || voice.instruments.back().name != name) {
            voice.instruments.push_back({static_cast<uint16_t>(st.start), name});
        }
        appendNote(voice, playableNote(st.key), kBeatTicks);
    }
    return voice;
}

RolVoice drumTrack(const std::vector<uint64_t>& hits, int voiceNumber, const std::string& file) {
    static const char* const names[] = {"BDRUM1", "SNARE1", "TOMTOM1", "CYMBAL1", "HIHAT1"};
    RolVoice voice;
    if (hits.empty()) return voice;
    voice.instruments.push_back({0, names[voiceNumber - 7]});
    const int note = voiceNumber == 7 ? 36 : voiceNumber == 9 ? 48 : 60;
    uint64_t time = 0;
    for (size_t h = 0; h < hits.size(); ++h) {
        appendNote(voice, 0, hits[h] - time);
        const uint64_t next = h + 1 < hits.size() ? hits[h + 1] : hits[h] + kBeatTicks;
        const uint64_t length = std::min<uint64_t>(next - hits[h], kBeatTicks);
        checkLength(hits[h] + length, file);
        appendNote(voice, note, length);
        appendNote(voice, 0, next - hits[h] - length);
        time = next;
    }
    return voice;
}

}  // namespace

std::vector<uint8_t> convertMidi(std::span<const uint8_t> bytes, const std::string& file) {
    const Midi midi = readMidi(bytes, file);
    const TimeMap map(midi, file);

    std::array<std::vector<Timed>, 16> channels;
    std::array<std::vector<uint64_t>, 12> drumHits;
    for (const Event& e : midi.events) {
        if (e.kind == EventKind::Tempo) continue;
        const uint64_t t = map.timerTick(e.tick);
        if (e.channel == kDrumChannel) {
            if (e.kind != EventKind::NoteOn) continue;
            const int voice = drumVoice(e.key);
            if (voice == 0) continue;
            checkLength(t, file);
            auto& hits = drumHits[voice];
            if (hits.empty() || hits.back() != t) hits.push_back(t);
            continue;
        }
        channels[e.channel].push_back({t, &e});
    }

    // Melodic channels onto voices 1-6 in the order of their first note; later ones are dropped.
    std::vector<std::pair<uint64_t, int>> firstNotes;
    for (int c = 0; c < 16; ++c) {
        for (const Timed& t : channels[c]) {
            if (t.event->kind == EventKind::NoteOn) {
                firstNotes.push_back({t.event->tick, c});
                break;
            }
        }
    }
    std::sort(firstNotes.begin(), firstNotes.end());
    if (firstNotes.empty() &&
        std::all_of(drumHits.begin(), drumHits.end(), [](const auto& h) { return h.empty(); })) {
        throw ImportError(file, "the file has no notes to play");
    }

    // One voice for each of the first six channels; voices left over go, one at a time, to the
    // channel with the most keys held at once that it cannot yet play.
    const size_t used = std::min<size_t>(firstNotes.size(), kMelodicVoices);
    std::vector<int> want(used), ranks(used, 1);
    for (size_t c = 0; c < used; ++c) {
        reduceChannel(channels[firstNotes[c].second], 1, &want[c]);
    }
    std::vector<std::pair<size_t, int>> voices;  // (channel slot, rank)
    for (size_t c = 0; c < used; ++c) voices.push_back({c, 1});
    while (voices.size() < static_cast<size_t>(kMelodicVoices)) {
        size_t best = used;
        for (size_t c = 0; c < used; ++c) {
            if (want[c] - ranks[c] > 0 &&
                (best == used || want[c] - ranks[c] > want[best] - ranks[best])) {
                best = c;
            }
        }
        if (best == used) break;
        voices.push_back({best, ++ranks[best]});
    }

    RolSong song;
    song.mode = 0;
    for (size_t v = 0; v < voices.size(); ++v) {
        const auto [slot, rank] = voices[v];
        song.voices[v] =
            melodicVoice(reduceChannel(channels[firstNotes[slot].second], rank, nullptr), file);
    }
    for (int voice = 7; voice <= 11; ++voice) {
        song.voices[voice - 1] = drumTrack(drumHits[voice], voice, file);
    }
    if (rolSize(song) > kMaxRolBytes) {
        throw ImportError(file, "the converted song takes " + std::to_string(rolSize(song)) +
                                    " bytes, more than one 64 KiB block");
    }
    return writeRol(song);
}

std::vector<uint8_t> importMidi(const std::filesystem::path& file) {
    return convertMidi(readBytes(file, kMaxMidiFileBytes), file.string());
}

}  // namespace packtool
