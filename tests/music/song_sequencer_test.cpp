// The song sequencer: song start, the tick's instrument and note steps, the loop and the rewinds,
// checked against the synthesizer writes of each tick.
#include "music/song_sequencer.h"

#include <gtest/gtest.h>

#include <functional>

#include "music/bank.h"
#include "music/opl.h"
#include "music/song_loader.h"
#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "support/program_harness.h"

namespace {

using fixtures::Instrument;
using fixtures::makeSong;
using fixtures::RegWrite;
using fixtures::Song;
using fixtures::track;
using fixtures::Track;
using testing_support::ProgramHarness;
using Writes = std::vector<RegWrite>;

constexpr uint8_t kMelodic = 1;
constexpr uint8_t kPercussion = 0;

// A bank whose instruments tell themselves apart by their first write: the melodic ones by the
// value of register 0xC0 + channel (feedback << 1 | 1), the tom-tom by its multiplier.
Instrument melodicInstrument(uint8_t feedback) {
    Instrument i;
    i.modulator.feedback = feedback;
    return i;
}

std::vector<uint8_t> testBank() {
    Instrument tom;
    tom.percussionVoice = 8;
    tom.modulator.multiplier = 4;
    Instrument bassDrum;
    bassDrum.percussionVoice = 6;
    bassDrum.modulator.feedback = 6;
    // Record 0 is the first name's: a later name with index 0 would end the list.
    return fixtures::makeBank(
        {{"BDRUM", 0}, {"BRASS", 3}, {"ORGAN", 2}, {"PIANO", 1}, {"TOM", 4}},
        {fixtures::recordBytes(bassDrum), fixtures::recordBytes(melodicInstrument(1)),
         fixtures::recordBytes(melodicInstrument(2)), fixtures::recordBytes(melodicInstrument(3)),
         fixtures::recordBytes(tom)});
}
constexpr int kPianoC0 = 0x03;
constexpr int kOrganC0 = 0x05;
constexpr int kBrassC0 = 0x07;

struct Played {
    Writes start;               // startSong's writes
    std::vector<Writes> ticks;  // each song tick's writes
    Writes shutdown;            // the two rewinds after the last tick, when asked for
};

// Parses the test bank and `song`, starts it and runs `count` song ticks; `afterTick` looks at
// the state after each one. With `rewinds`, ends with the two rewinds of the shutdown.
Played play(const Song& song, int count, const std::function<void(int)>& afterTick = {},
            bool rewinds = false) {
    ProgramHarness h;
    h.pack.blocks[assets::blockBank] = fixtures::padded(testBank(), 8096);
    h.pack.blocks[assets::blockSong] = song.bytes;
    Played out;
    h.run([&](vpc::Machine&) {
        music::parseBank();
        music::loadSong();
        size_t from = h.trace.events().size();
        music::startSong();
        out.start = fixtures::oplWrites(h.trace, from);
        for (int t = 0; t < count; ++t) {
            from = h.trace.events().size();
            music::songTick();
            out.ticks.push_back(fixtures::oplWrites(h.trace, from));
            if (afterTick) afterTick(t);
        }
        if (rewinds) {
            from = h.trace.events().size();
            music::rewindSong();
            music::rewindSong();
            out.shutdown = fixtures::oplWrites(h.trace, from);
        }
    });
    return out;
}

// The ticks on which a write of `reg` <- `value` happened.
std::vector<int> ticksWith(const Played& p, RegWrite w) {
    std::vector<int> out;
    for (size_t t = 0; t < p.ticks.size(); ++t) {
        for (const RegWrite& x : p.ticks[t]) {
            if (x == w) {
                out.push_back(int(t));
                break;
            }
        }
    }
    return out;
}

Writes slice(const Writes& w, size_t from, size_t count) {
    if (from + count > w.size()) return {};
    return Writes(w.begin() + long(from), w.begin() + long(from + count));
}

TEST(StartSong, ResetsTheChipRewindsAndSetsTheDrumChannelsPitch) {
    struct Case {
        uint8_t mode;
        size_t writes;
        int rhythm;
    };
    // Percussion: 0xBD first, the 245-register sweep, two passes over 8 frequency pairs and
    // five 0xBD writes (the reset's key-offs and the rewind's), the four fixed pitches.
    const Case cases[] = {{kPercussion, 1 + 245 + 21 + 21 + 4, 0x20},
                          {kMelodic, 245 + 18 + 18 + 4, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const Song song = makeSong(c.mode, {track({{60, 4}}, {{0, "piano"}})});
        ProgramHarness h;
        h.pack.blocks[assets::blockBank] = fixtures::padded(testBank(), 8096);
        h.pack.blocks[assets::blockSong] = song.bytes;
        h.run([&](vpc::Machine&) {
            music::parseBank();
            music::loadSong();
            auto& m = show::ds().music;
            m.songVoice[2].keyOnImage = 0x2A;  // cleared before the rewind keys voice 3 off
            m.songTime = 77;
            const size_t from = h.trace.events().size();
            music::startSong();
            const Writes w = fixtures::oplWrites(h.trace, from);
            ASSERT_EQ(w.size(), c.writes);
            const size_t sweep = c.mode == kPercussion ? 1 : 0;
            if (c.mode == kPercussion) {
                EXPECT_EQ(w[0], (RegWrite{0xBD, 0x20}));
            }
            EXPECT_EQ(w[sweep], (RegWrite{0x01, 0}));
            EXPECT_EQ(w[sweep + 244], (RegWrite{0xF5, 0}));
            for (size_t i = sweep + 245; i + 4 < w.size(); ++i) {
                EXPECT_EQ(w[i].value, w[i].reg == 0xBD ? c.rhythm : 0) << i;
            }
            EXPECT_EQ(slice(w, w.size() - 4, 4),
                      (Writes{{0xA7, 0x01}, {0xB7, 0x0A}, {0xA8, 0x57}, {0xB8, 0x09}}));
            EXPECT_EQ(m.rhythmImage, c.rhythm);
            EXPECT_EQ(m.songTime, 0);
            // The names now hold references.
            const uint16_t ref = pc::peekw(
                show::blockPtr(assets::blockSong, uint16_t(song.voices[0].firstInstrument + 2)));
            EXPECT_EQ(ref, music::slotReference(1));
        });
    }
}

TEST(SongTick, TheFirstTickAppliesTimeZeroInstrumentsBeforeTheFirstNotes) {
    const Song song =
        makeSong(kMelodic, {track({{60, 4}}, {{0, "PIANO"}}), track({{62, 4}}, {{0, "organ"}})});
    const Played p = play(song, 1);
    const Writes& w = p.ticks[0];
    ASSERT_EQ(w.size(), 2u * (11 + 4));
    EXPECT_EQ(w[0], (RegWrite{0xC0, kPianoC0}));
    EXPECT_EQ(slice(w, 11, 4), (Writes{{0xB0, 0x00}, {0xA0, 0x00}, {0xA0, 0x57}, {0xB0, 0x31}}));
    EXPECT_EQ(w[15], (RegWrite{0xC1, kOrganC0}));
    EXPECT_EQ(slice(w, 26, 4), (Writes{{0xB1, 0x00}, {0xA1, 0x00}, {0xA1, 0x81}, {0xB1, 0x31}}));
}

TEST(SongTick, NotesAreLegatoAndARestOnlyKeysOff) {
    std::vector<uint8_t> keyOnAfter;
    const Song song = makeSong(kMelodic, {track({{60, 2}, {0, 2}, {62, 2}})});
    const Played p =
        play(song, 7, [&](int) { keyOnAfter.push_back(show::ds().music.songVoice[0].keyOnImage); });
    const std::vector<Writes> expected = {
        {{0xB0, 0x00}, {0xA0, 0x00}, {0xA0, 0x57}, {0xB0, 0x31}},
        {},
        {{0xB0, 0x11}, {0xA0, 0x57}},  // the rest keys 60 off
        {},
        {{0xB0, 0x11}, {0xA0, 0x57}, {0xA0, 0x81}, {0xB0, 0x31}},  // the same key-off again
        {},
    };
    for (size_t t = 0; t < expected.size(); ++t) EXPECT_EQ(p.ticks[t], expected[t]) << t;
    // Through the rest the images keep the note's.
    EXPECT_EQ(keyOnAfter[2], 0x31);
    EXPECT_EQ(keyOnAfter[3], 0x31);
    // Tick 6 finds every track played out and rewinds: voice 1 keyed off at 62's pitch, then
    // voices 2-9 with images 0; nothing for 10 and 11 in melodic mode.
    ASSERT_EQ(p.ticks[6].size(), 18u);
    EXPECT_EQ(slice(p.ticks[6], 0, 2), (Writes{{0xB0, 0x11}, {0xA0, 0x81}}));
    EXPECT_EQ(p.ticks[6].back(), (RegWrite{0xA8, 0x00}));
}

TEST(SongTick, ANoteOfDurationZeroSoundsForItsTickOnly) {
    // With another voice still playing, the next note replaces it on the next tick.
    const Song song = makeSong(kMelodic, {track({{60, 0}, {64, 3}}), track({{67, 5}})});
    const Played p = play(song, 2);
    EXPECT_EQ(slice(p.ticks[0], 0, 4),
              (Writes{{0xB0, 0x00}, {0xA0, 0x00}, {0xA0, 0x57}, {0xB0, 0x31}}));
    EXPECT_EQ(slice(p.ticks[1], 0, 4),
              (Writes{{0xB0, 0x11}, {0xA0, 0x57}, {0xA0, 0xB1}, {0xB0, 0x31}}));
    EXPECT_EQ(p.ticks[1].size(), 4u);

    // Alone, it counts as silent: the song ends on that very tick.
    std::vector<int> timeAfter;
    const Song alone = makeSong(kMelodic, {track({{60, 0}, {64, 3}})});
    const Played q = play(alone, 2, [&](int) { timeAfter.push_back(show::ds().music.songTime); });
    EXPECT_EQ(timeAfter, (std::vector<int>{0, 0}));
    ASSERT_EQ(q.ticks[0].size(), 4u + 18u);
    EXPECT_EQ(slice(q.ticks[0], 4, 2), (Writes{{0xB0, 0x11}, {0xA0, 0x57}}));
    EXPECT_EQ(q.ticks[1], q.ticks[0]);
}

TEST(SongTick, InstrumentEventsApplyOnlyAtTheirExactTimeAndInOrder) {
    struct Case {
        const char* what;
        std::vector<fixtures::InstrumentChange> changes;
        std::vector<int> pianoTicks, organTicks, brassTicks;
    };
    // Voice 1 plays one note of 10 ticks: the song repeats every 11.
    const Case cases[] = {
        {"two events at one time hold back the rest until the rewind",
         {{0, "PIANO"}, {0, "ORGAN"}, {5, "BRASS"}},
         {0, 11, 22},
         {},
         {}},
        {"an event beyond the song's end never comes",
         {{0, "PIANO"}, {20, "ORGAN"}},
         {0, 11, 22},
         {},
         {}},
        {"an unknown name is consumed and the voice keeps its instrument",
         {{0, "PIANO"}, {2, "NOSUCH"}, {3, "ORGAN"}},
         {0, 11, 22},
         {3, 14, 25},
         {}},
        {"in order at their times",
         {{1, "BRASS"}, {4, "ORGAN"}, {9, "PIANO"}},
         {9, 20, 31},
         {4, 15, 26},
         {1, 12, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Song song = makeSong(kMelodic, {track({{60, 10}}, c.changes)});
        const Played p = play(song, 33);
        EXPECT_EQ(ticksWith(p, {0xC0, kPianoC0}), c.pianoTicks);
        EXPECT_EQ(ticksWith(p, {0xC0, kOrganC0}), c.organTicks);
        EXPECT_EQ(ticksWith(p, {0xC0, kBrassC0}), c.brassTicks);
        int loads = 0;
        for (const Writes& w : p.ticks) {
            for (const RegWrite& x : w) loads += x.reg >= 0xC0 && x.reg <= 0xC8;
        }
        EXPECT_EQ(size_t(loads), c.pianoTicks.size() + c.organTicks.size() + c.brassTicks.size());
    }
}

TEST(SongTick, AnUnknownNameWritesNothingOnItsTick) {
    const Song song = makeSong(kMelodic, {track({{60, 10}}, {{0, "PIANO"}, {2, "NOSUCH"}})});
    const Played p = play(song, 3);
    EXPECT_TRUE(p.ticks[2].empty());
}

TEST(SongTick, TheEmptyTomTomTrackAndChannelEightAfterTheFirstLoop) {
    Track tom = track({}, {{0, "TOM"}});
    tom.length = 0;
    const Song song = makeSong(kPercussion, {track({{60, 3}}), {}, {}, {}, {}, {}, {}, {}, tom});
    const Played p = play(song, 9);
    // Before the first loop channel 8 holds the pitch the song start gave it.
    auto image = fixtures::registerImage(p.start);
    EXPECT_EQ(image[0xA8], 0x57);
    EXPECT_EQ(image[0xB8], 0x09);
    // The tom-tom's instrument comes on every pass; its operator 0x12 has multiplier 4.
    EXPECT_EQ(ticksWith(p, {0x32, 0x04}), (std::vector<int>{0, 4, 8}));
    // Voice 1's note ends the song on tick 3; the rewind's key-off of the tom-tom, which never
    // played, writes its zero images to channel 8.
    Writes all = p.start;
    for (size_t t = 0; t <= 3; ++t) all.insert(all.end(), p.ticks[t].begin(), p.ticks[t].end());
    image = fixtures::registerImage(all);
    EXPECT_EQ(image[0xA8], 0x00);
    EXPECT_EQ(image[0xB8], 0x00);
    for (const Writes& w : p.ticks) {
        for (const RegWrite& x : w) {
            if (x.reg == 0xBD) {
                EXPECT_EQ(x.value & 0x04, 0);  // never keyed
            }
        }
    }
}

TEST(SongTick, TheSongRepeatsAfterItsLongestNoteTrackPlusOneTick) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<std::pair<int, uint16_t>> tracks;  // voice, length of its one note
        int period;
    };
    const Case cases[] = {
        {"one voice", kMelodic, {{1, 5}}, 6},
        {"the longest of three", kPercussion, {{1, 5}, {2, 7}, {4, 3}}, 8},
        {"a drum voice counts in percussion mode", kPercussion, {{1, 4}, {10, 12}}, 13},
        {"voices 10 and 11 are not played in melodic mode",
         kMelodic,
         {{1, 4}, {10, 12}, {11, 9}},
         5},
        {"a one-tick song", kPercussion, {{3, 1}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Track> voices(11);
        for (const auto& [voice, length] : c.tracks) {
            voices[size_t(voice - 1)] = track({{60, length}});
        }
        std::vector<int> rewinds;
        const Played p = play(makeSong(c.mode, voices), 3 * c.period, [&](int t) {
            if (show::ds().music.songTime == 0) rewinds.push_back(t);
        });
        EXPECT_EQ(rewinds, (std::vector<int>{c.period - 1, 2 * c.period - 1, 3 * c.period - 1}));
        // Each pass starts with the same key-on of the first (melodic) voice listed.
        const RegWrite firstKeyOn{0xB0 + c.tracks[0].first - 1, 0x31};
        EXPECT_EQ(ticksWith(p, firstKeyOn), (std::vector<int>{0, c.period, 2 * c.period}));
    }
}

TEST(SongTick, MelodicModeVoicesTenAndElevenAreNeverPlayed) {
    const std::vector<Track> base = {track({{60, 3}, {62, 2}}, {{0, "PIANO"}})};
    std::vector<Track> extra = base;
    extra.resize(11);
    extra[9] = track({{50, 2}, {52, 1}}, {{0, "ORGAN"}, {1, "BRASS"}});
    extra[10] = track({{70, 9}}, {{0, "BRASS"}});
    const Played a = play(makeSong(kMelodic, base), 20);
    const Played b = play(makeSong(kMelodic, extra), 20);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.ticks, b.ticks);
}

TEST(SongTick, WithEveryNoteTrackEmptyTheSongRewindsEveryTick) {
    const Song song =
        makeSong(kMelodic, {track({}, {{0, "PIANO"}}), track({}, {{0, "ORGAN"}, {1, "BRASS"}})});
    const Played p = play(song, 3);
    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(p.ticks[size_t(t)].size(), 11u + 11u + 18u);
        EXPECT_EQ(p.ticks[size_t(t)][0], (RegWrite{0xC0, kPianoC0}));
        EXPECT_EQ(p.ticks[size_t(t)][11], (RegWrite{0xC1, kOrganC0}));
    }
    EXPECT_TRUE(ticksWith(p, {0xC1, kBrassC0}).empty());
}

TEST(RewindSong, TheTwoShutdownRewindsLeaveEveryFrequencyRegisterAtZero) {
    struct Case {
        uint8_t mode;
        size_t writesPerRewind;
        std::vector<int> channels;  // those whose frequency noteOff writes
    };
    const Case cases[] = {
        {kPercussion, 8 * 2 + 5, {0, 1, 2, 3, 4, 5, 6, 8}},
        {kMelodic, 9 * 2, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        std::vector<Track> voices;
        for (int v = 0; v < 11; ++v) voices.push_back(track({{uint16_t(40 + 3 * v), 50}}));
        const Played p = play(makeSong(c.mode, voices), 3, {}, true);
        EXPECT_EQ(p.shutdown.size(), 2 * c.writesPerRewind);
        if (p.shutdown.size() != 2 * c.writesPerRewind) continue;
        const Writes first = slice(p.shutdown, 0, c.writesPerRewind);
        const Writes second = slice(p.shutdown, c.writesPerRewind, c.writesPerRewind);
        // The first keys each voice off at the pitch it was playing.
        EXPECT_EQ(first[0], (RegWrite{0xB0, 0x09}));  // note 40: block 2, F-number 0x1B1
        EXPECT_EQ(first[1], (RegWrite{0xA0, 0xB1}));
        const auto image = fixtures::registerImage(p.shutdown);
        for (int ch : c.channels) {
            EXPECT_EQ(image[size_t(0xA0 + ch)], 0) << ch;
            EXPECT_EQ(image[size_t(0xB0 + ch)], 0) << ch;
        }
        for (const RegWrite& w : second) {
            EXPECT_EQ(w.value, w.reg == 0xBD ? 0x20 : 0) << w;
        }
        if (c.mode == kPercussion) {
            EXPECT_EQ(image[0xA7], -1);  // channel 7 is left alone
            EXPECT_EQ(image[0xBD], 0x20);
        } else {
            EXPECT_EQ(image[0xBD], -1);
        }
    }
}

}  // namespace
