// The song loader: the voice layout and each voice's track positions, walked in place.
#include "music/song_loader.h"

#include <gtest/gtest.h>

#include "music/bank.h"
#include "music/song_sequencer.h"
#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "support/program_harness.h"

namespace {

using fixtures::makeSong;
using fixtures::Note;
using fixtures::Song;
using fixtures::track;
using fixtures::Track;
using testing_support::ProgramHarness;

TEST(LoadSong, RecordsEveryVoicesTracksWhereTheyLie) {
    std::vector<Track> voices;
    for (int v = 0; v < 11; ++v) {
        std::vector<Note> notes;
        for (int n = 0; n <= v; ++n)
            notes.push_back({uint16_t(n % 2 ? 0 : 40 + v), uint16_t(n + 1)});
        Track t = track(notes, {});
        for (int k = 0; k < v % 3; ++k) t.instruments.push_back({uint16_t(k), "X"});
        t.volumeEvents = uint16_t(v);
        t.pitchEvents = uint16_t(11 - v);
        voices.push_back(t);
    }
    for (uint8_t mode : {0, 1}) {
        SCOPED_TRACE(int(mode));
        const Song song = makeSong(mode, voices, 7);
        ProgramHarness h;
        h.pack.blocks[assets::blockSong] = song.bytes;
        h.run([&](vpc::Machine&) {
            auto& m = show::ds().music;
            m.songVoice[4].noteTicksLeft = 9;  // set by the loader whatever it held
            music::loadSong();
            EXPECT_EQ(m.melodicMode, mode);
            EXPECT_EQ(m.songReadPos, song.end);
            for (int v = 0; v < 11; ++v) {
                SCOPED_TRACE(v + 1);
                const music::SongVoice& r = m.songVoice[v];
                const auto& at = song.voices[size_t(v)];
                EXPECT_EQ(r.noteTrackTicks, (v + 1) * (v + 2) / 2);
                EXPECT_EQ(r.noteTicksLeft, 0);
                EXPECT_EQ(r.firstNoteEvent, at.firstNote);
                EXPECT_EQ(r.nextNoteEvent, at.firstNote);
                EXPECT_EQ(r.instrumentEventCount, v % 3);
                EXPECT_EQ(r.instrumentEventsDone, 0);
                EXPECT_EQ(r.firstInstrumentEvent, at.firstInstrument);
                EXPECT_EQ(r.nextInstrumentEvent, at.firstInstrument);
            }
        });
    }
}

TEST(LoadSong, NoteTrackEndsWhereTheDurationsReachItsLength) {
    struct Case {
        const char* what;
        std::vector<Note> notes;
        int16_t length;
        uint8_t filler = 0;  // of the track names, where a wrong walk would read durations
    };
    const Case cases[] = {
        {"exactly", {{60, 2}, {62, 3}}, 5},
        {"the last note runs past the length", {{60, 3}, {62, 3}}, 5},
        {"one long note", {{60, 900}}, 1},
        {"length 0: no note events", {}, 0},
        {"a negative length: no note events", {}, -4, 0xFF},
        {"a rest and a note of duration 0 on the way", {{0, 2}, {64, 0}, {65, 1}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track first = track(c.notes, {{0, "A"}});
        first.length = c.length;
        first.filler = c.filler;
        const Song song = makeSong(0, {first, track({{70, 4}}, {{1, "B"}, {2, "C"}})});
        ProgramHarness h;
        h.pack.blocks[assets::blockSong] = song.bytes;
        h.run([&](vpc::Machine&) {
            music::loadSong();
            const auto& m = show::ds().music;
            EXPECT_EQ(m.songVoice[0].noteTrackTicks, c.length);
            if (c.notes.empty()) {
                // The instrument track's name follows the length field directly.
                EXPECT_EQ(m.songVoice[0].firstNoteEvent, song.voices[0].lengthField + 2);
                EXPECT_EQ(m.songVoice[0].firstInstrumentEvent, song.voices[0].lengthField + 19);
            }
            EXPECT_EQ(m.songVoice[0].firstInstrumentEvent, song.voices[0].firstInstrument);
            EXPECT_EQ(m.songVoice[1].firstNoteEvent, song.voices[1].firstNote);
            EXPECT_EQ(m.songVoice[1].firstInstrumentEvent, song.voices[1].firstInstrument);
            EXPECT_EQ(m.songVoice[1].instrumentEventCount, 2);
            EXPECT_EQ(m.songReadPos, song.end);
        });
    }
}

// Plays `song` for `ticks` song ticks from its start; returns every synthesizer write.
std::vector<fixtures::RegWrite> playWrites(const Song& song, int ticks) {
    ProgramHarness h;
    h.pack.blocks[assets::blockBank] = fixtures::padded(
        fixtures::makeBank({{"A", 0}, {"B", 1}},
                           {fixtures::patternRecord(0), fixtures::patternRecord(100)}),
        8096);
    h.pack.blocks[assets::blockSong] = song.bytes;
    std::vector<fixtures::RegWrite> writes;
    h.run([&](vpc::Machine&) {
        music::parseBank();
        music::loadSong();
        const size_t from = h.trace.events().size();
        music::startSong();
        for (int t = 0; t < ticks; ++t) music::songTick();
        writes = fixtures::oplWrites(h.trace, from);
    });
    return writes;
}

TEST(LoadSong, TempoVolumeAndPitchEventsChangeNothingInPlayback) {
    auto voices = [](uint16_t volume, uint16_t pitch, uint8_t filler) {
        std::vector<Track> v = {track({{60, 3}, {0, 1}, {64, 2}}, {{0, "A"}, {4, "B"}}),
                                track({{48, 6}}, {{0, "B"}}), track({}, {}),
                                track({{36, 2}, {38, 2}}, {})};
        for (Track& t : v) {
            t.volumeEvents = volume;
            t.pitchEvents = pitch;
            t.filler = filler;
        }
        return v;
    };
    const auto plain = playWrites(makeSong(0, voices(0, 0, 0), 0), 20);
    const auto busy = playWrites(makeSong(0, voices(5, 3, 0x5A), 40, 0x33), 20);
    EXPECT_GT(plain.size(), 300u);
    EXPECT_EQ(plain, busy);
}

}  // namespace
