// The music in a whole show: the song starts with the first main-loop pass, loops at its
// period, freezes when the tick hook is removed and is silenced by the shutdown's two rewinds.
#include <gtest/gtest.h>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "vpc/time.h"

namespace {

using Event = vpc::TraceLog::Event;
using fixtures::RegWrite;
using fixtures::track;
using fixtures::Track;

size_t find(const std::vector<Event>& ev, const std::string& name, size_t from = 0,
            const char* field = nullptr, int64_t value = 0) {
    for (size_t i = from; i < ev.size(); ++i) {
        if (ev[i].ev == name && (!field || ev[i].num(field) == value)) return i;
    }
    return ev.size();
}

bool isOplPort(const Event& e) {
    return e.ev == "port_out" && (e.num("port") == 0x388 || e.num("port") == 0x389);
}

struct MusicShow {
    vpc::TraceLog trace;
    frontends::ShowRunResult out;
};

std::unique_ptr<MusicShow> runMusicShow() {
    fixtures::Instrument piano;
    piano.modulator.feedback = 1;
    fixtures::Instrument snare;
    snare.percussionVoice = 7;
    const auto bank = fixtures::makeBank(
        {{"PIANO", 0}, {"SNARE", 1}}, {fixtures::recordBytes(piano), fixtures::recordBytes(snare)});
    // Voice 1's first note (36, block 2) keys on with 0x29, its others with 0x31; the song's
    // longest note track is voice 1's 20 ticks.
    Track tom = track({}, {});
    tom.length = 0;
    const auto song = fixtures::makeSong(0, {track({{36, 7}, {62, 6}, {64, 7}}, {{0, "piano"}}),
                                             {},
                                             {},
                                             {},
                                             {},
                                             {},
                                             track({{48, 10}}),
                                             track({{60, 2}, {0, 2}, {60, 4}}, {{0, "snare"}}),
                                             tom});
    pack::ShowPack pack = assets::defaultPack();
    pack.blocks[assets::blockBank] = fixtures::padded(bank, 8096);
    pack.blocks[assets::blockSong] = song.bytes;

    auto run = std::make_unique<MusicShow>();
    fixtures::TempDir dir;
    frontends::RunOptions options;
    options.dosDirectory = dir.path();
    options.trace = &run->trace;
    options.timeLimit = vpc::fromSeconds(600);
    run->out = frontends::runShowOnce(pack, options);
    return run;
}

TEST(MusicInTheShow, StartsWithPassOneLoopsFreezesAndIsSilencedAtExit) {
    const auto run = runMusicShow();
    const auto& ev = run->trace.events();
    ASSERT_EQ(run->out.result.end, vpc::RunResult::End::exited);

    const size_t hook = find(ev, "vector_set", 0, "n", 0x1C);
    const size_t pass1 = find(ev, "mark", hook, "value", 1);
    const size_t unhook = find(ev, "vector_set", hook + 1, "n", 0x1C);
    const size_t terminate = find(ev, "driver_call", unhook, "fn", 9);
    const size_t exit = find(ev, "exit", terminate);
    ASSERT_LT(exit, ev.size());
    ASSERT_EQ(ev[pass1].str("name"), "pass");

    // Song start is done before the hook goes in; nothing plays until the first pass.
    const auto start = fixtures::oplWrites(run->trace, 0, hook);
    ASSERT_GE(start.size(), 4u);
    EXPECT_EQ(start.back(), (RegWrite{0xB8, 0x09}));
    EXPECT_TRUE(fixtures::oplWrites(run->trace, hook, pass1).empty());
    size_t firstWrite = pass1;
    while (firstWrite < ev.size() && !isOplPort(ev[firstWrite])) ++firstWrite;
    ASSERT_LT(firstWrite, unhook);
    EXPECT_LT(find(ev, "tick", pass1), firstWrite);
    const auto first = fixtures::oplWrites(run->trace, firstWrite, firstWrite + 2);
    EXPECT_EQ(first, (std::vector<RegWrite>{{0xC0, 0x03}}));  // the time-0 piano

    // The song repeats every 21 ticks: count ticks between the keys-on of its first note.
    std::vector<int> keyOnTicks;
    int ticks = 0;
    int address = -1;
    for (size_t i = pass1; i < unhook; ++i) {
        if (ev[i].ev == "tick") ++ticks;
        if (!isOplPort(ev[i])) continue;
        if (ev[i].num("port") == 0x388) {
            address = int(ev[i].num("value"));
        } else if (address == 0xB0 && ev[i].num("value") == 0x29) {
            keyOnTicks.push_back(ticks);
        }
    }
    ASSERT_GE(keyOnTicks.size(), 3u);
    for (size_t k = 1; k < keyOnTicks.size(); ++k) {
        EXPECT_EQ(keyOnTicks[k] - keyOnTicks[k - 1], 21) << k;
    }

    // Frozen from the hook's removal to the speech driver's end: no synthesizer write at all.
    for (size_t i = unhook; i < terminate; ++i) EXPECT_FALSE(isOplPort(ev[i])) << i;

    // Then the two rewinds, in percussion mode 21 writes each, and nothing else.
    const auto shutdown = fixtures::oplWrites(run->trace, terminate, exit);
    ASSERT_EQ(shutdown.size(), 42u);
    const auto image = fixtures::registerImage(shutdown);
    for (int ch : {0, 1, 2, 3, 4, 5, 6, 8}) {
        EXPECT_EQ(image[size_t(0xA0 + ch)], 0) << ch;
        EXPECT_EQ(image[size_t(0xB0 + ch)], 0) << ch;
    }
    EXPECT_EQ(image[0xBD], 0x20);
}

TEST(MusicInTheShow, TheDefaultShowsSongFindsEveryInstrumentInItsBank) {
    const pack::ShowPack& pack = assets::defaultPack();
    ASSERT_FALSE(pack.blocks[assets::blockSong].empty());
    fixtures::TempDir dir;
    frontends::RunOptions options;
    options.dosDirectory = dir.path();
    options.timeLimit = vpc::fromSeconds(600);
    int events = 0;
    int unresolved = 0;
    int voicesWithNotes = 0;
    options.afterRun = [&](vpc::Machine& m) {
        const auto* ds = static_cast<const show::DataSegment*>(m.programData());
        for (uint8_t v = 1; v <= 11; ++v) {
            const music::SongVoice& r = ds->music.songVoice[v - 1];
            voicesWithNotes += r.noteTrackTicks > 0;
            for (int16_t k = 0; k < r.instrumentEventCount; ++k) {
                ++events;
                const uint32_t ordinal = ds->music.instrumentEventBase[v - 1] + uint32_t(k);
                unresolved += !((ds->music.eventResolved[ordinal / 8] >> (ordinal % 8)) & 1);
            }
        }
    };
    const auto out = frontends::runShowOnce(pack, options);
    ASSERT_EQ(out.result.end, vpc::RunResult::End::exited);
    EXPECT_GT(events, 0);
    EXPECT_GT(voicesWithNotes, 0);
    EXPECT_EQ(unresolved, 0);
}

}  // namespace
