#include "support/music_fixtures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <stdexcept>

namespace fixtures {
namespace {

void putName(std::vector<uint8_t>& out, const std::string& name, size_t size) {
    if (name.size() > size) throw std::invalid_argument("name too long: " + name);
    for (size_t i = 0; i < size; ++i) out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

void putOperator(Record& r, size_t at, const Operator& op) {
    const uint8_t bytes[13] = {op.keyScaleLevel, op.multiplier, op.feedback,  op.attackRate,
                               op.sustainLevel,  op.sustaining, op.decayRate, op.releaseRate,
                               op.totalLevel,    op.tremolo,    op.vibrato,   op.keyScaleRate,
                               op.connection};
    for (size_t i = 0; i < 13; ++i) r[at + i] = bytes[i];
}

}  // namespace

Record recordBytes(const Instrument& instrument) {
    Record r{};
    r[0] = instrument.percussive;
    r[1] = instrument.percussionVoice;
    putOperator(r, 2, instrument.modulator);
    putOperator(r, 15, instrument.carrier);
    r[28] = instrument.modulatorWave;
    r[29] = instrument.carrierWave;
    return r;
}

Record patternRecord(uint8_t seed) {
    Record r{};
    for (size_t k = 0; k < r.size(); ++k) r[k] = uint8_t(seed + k);
    return r;
}

std::vector<uint8_t> makeBank(const std::vector<NameRecord>& names,
                              const std::vector<Record>& records) {
    std::vector<uint8_t> out;
    out.push_back(1);  // version 1.0
    out.push_back(0);
    for (char c : std::string("ADLIB-")) out.push_back(uint8_t(c));
    put16(out, uint16_t(names.size()));
    put16(out, uint16_t(names.size()));
    put32(out, 28);
    put32(out, uint32_t(28 + 12 * names.size()));
    out.resize(28, 0);
    for (const NameRecord& n : names) {
        put16(out, n.index);
        out.push_back(n.inUse);
        putName(out, n.name, 9);
    }
    for (const Record& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::vector<uint8_t> makePatternBank(int count) {
    std::vector<NameRecord> names;
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        names.push_back({"INS" + std::to_string(i), uint16_t(i)});
        Record r = patternRecord(uint8_t(10 * i));
        r[0] = 0;  // the percussive flag of the first record ends the name list
        records.push_back(r);
    }
    return makeBank(names, records);
}

std::vector<uint8_t> padded(std::vector<uint8_t> bank, size_t size) {
    if (bank.size() > size) throw std::invalid_argument("bank larger than its padding");
    bank.resize(size, 0);
    return bank;
}

Track track(std::vector<Note> notes, std::vector<InstrumentChange> instruments) {
    Track t;
    t.notes = std::move(notes);
    t.instruments = std::move(instruments);
    return t;
}

Track instrumentsOnly(std::vector<InstrumentChange> instruments) {
    return track({}, std::move(instruments));
}

Song makeSong(uint8_t mode, const std::vector<Track>& voices, uint16_t tempoEvents,
              uint8_t filler) {
    if (voices.size() > 11) throw std::invalid_argument("more than 11 voices");
    Song song;
    std::vector<uint8_t>& out = song.bytes;
    put16(out, 0);  // version 0.4
    put16(out, 4);
    putName(out, "\\roll\\default", 40);
    put16(out, 8);   // ticks per beat
    put16(out, 4);   // beats per measure
    put16(out, 72);  // editor scales
    put16(out, 70);
    out.push_back(0);
    out.push_back(mode);  // offset 53
    out.resize(182, filler);
    putName(out, "Tempo", 15);
    put32(out, 0x43340000);  // 180.0
    put16(out, tempoEvents);
    for (uint16_t i = 0; i < tempoEvents; ++i) {
        put16(out, uint16_t(i * 8));
        put32(out, 0x3F800000u + filler);
    }
    for (size_t v = 0; v < 11; ++v) {
        const Track track = v < voices.size() ? voices[v] : Track{};
        VoiceLayout& at = song.voices[v];
        out.resize(out.size() + 15, track.filler);  // note track name
        at.lengthField = uint16_t(out.size());
        int total = 0;
        for (const Note& n : track.notes) total += n.duration;
        put16(out, uint16_t(track.length.value_or(int16_t(total))));
        at.firstNote = uint16_t(out.size());
        for (const Note& n : track.notes) {
            put16(out, n.note);
            put16(out, n.duration);
        }
        out.resize(out.size() + 15, track.filler);  // instrument track name
        at.countField = uint16_t(out.size());
        put16(out, uint16_t(track.instruments.size()));
        at.firstInstrument = uint16_t(out.size());
        for (const InstrumentChange& c : track.instruments) {
            put16(out, c.time);
            putName(out, c.name, 9);
            out.push_back(0);  // filler
            put16(out, 0);     // the editor's instrument number
        }
        out.resize(out.size() + 15, track.filler);  // volume track name
        put16(out, track.volumeEvents);
        for (uint16_t i = 0; i < track.volumeEvents; ++i) {
            put16(out, uint16_t(i));
            put32(out, 0x3F000000u + track.filler);
        }
        out.resize(out.size() + 15, track.filler);  // pitch track name
        put16(out, track.pitchEvents);
        for (uint16_t i = 0; i < track.pitchEvents; ++i) {
            put16(out, uint16_t(i));
            put32(out, 0x3F800000u + track.filler);
        }
    }
    song.end = uint16_t(out.size());
    return song;
}

std::ostream& operator<<(std::ostream& out, const RegWrite& w) {
    char text[32];
    std::snprintf(text, sizeof text, "[%02X]<-%02X", w.reg, w.value);
    return out << text;
}

std::vector<RegWrite> oplWrites(const vpc::TraceLog& trace, size_t from, size_t end) {
    std::vector<RegWrite> writes;
    const auto& events = trace.events();
    int address = -1;
    for (size_t i = from; i < events.size() && i < end; ++i) {
        const auto& e = events[i];
        if (e.ev != "port_out") continue;
        const int64_t port = e.num("port");
        if (port == 0x388) address = int(e.num("value"));
        if (port == 0x389) {
            if (address < 0) throw std::logic_error("data write without an address");
            writes.push_back({address, int(e.num("value"))});
            address = -1;
        }
    }
    return writes;
}

std::array<int, 256> registerImage(const std::vector<RegWrite>& writes) {
    std::array<int, 256> image;
    image.fill(-1);
    for (const RegWrite& w : writes) image[size_t(w.reg)] = w.value;
    return image;
}

// ---------------------------------------------------------------------------------------------
// Plans

std::vector<uint8_t> makeBank(const std::vector<BankInstrument>& instruments) {
    std::vector<NameRecord> names;
    std::vector<Record> records;
    for (size_t i = 0; i < instruments.size(); ++i) {
        names.push_back({instruments[i].name.substr(0, 9), uint16_t(i)});
        Record r;
        r.fill(uint8_t(i + 1));
        r[0] = instruments[i].percussionVoice != 0 ? 1 : 0;
        r[1] = instruments[i].percussionVoice;
        records.push_back(r);
    }
    return makeBank(names, records);
}

std::vector<uint8_t> makeSong(const SongPlan& plan) {
    std::vector<Track> voices;
    for (const SongVoicePlan& v : plan.voices) {
        Track t;
        for (auto [note, duration] : v.notes) t.notes.push_back({note, duration});
        if (v.explicitLength) t.length = v.length;
        for (const auto& [time, name] : v.instruments) {
            t.instruments.push_back({time, name.substr(0, 9)});
        }
        t.volumeEvents = v.volumeEvents;
        t.pitchEvents = v.pitchEvents;
        voices.push_back(std::move(t));
    }
    return makeSong(plan.mode, voices, plan.tempoEvents).bytes;
}

SongOffsets songOffsets(const SongPlan& plan) {
    SongOffsets o;
    size_t pos = 201;
    o.tempoCount = pos;
    pos += 2 + 6u * plan.tempoEvents;
    for (int v = 0; v < 11; ++v) {
        const SongVoicePlan& voice = plan.voices[v];
        o.noteLength[v] = pos + 15;
        pos += 17 + 4 * voice.notes.size();
        o.instrumentCount[v] = pos + 15;
        pos += 17 + 14 * voice.instruments.size();
        o.volumeCount[v] = pos + 15;
        pos += 17 + 6u * voice.volumeEvents;
        o.pitchCount[v] = pos + 15;
        pos += 17 + 6u * voice.pitchEvents;
    }
    o.end = pos;
    return o;
}

std::string writeTempFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    static const TempDir folder("dialtone_music_tests");
    return folder.write(name, bytes).string();
}

std::string writeTempFile(const std::string& name, const std::string& text) {
    return writeTempFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace fixtures
