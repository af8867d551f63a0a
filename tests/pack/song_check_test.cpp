/*
 * Tests the check of a song against the bank it plays with. Each table row takes one small valid
 * song, alters its plan before it is built or its bytes afterwards, and states whether it is
 * accepted, accepted with one warning, or refused, and for which voice. A refusal is returned by
 * checkSong, while warnings go into a list the caller passes. Plain tests cover a song without
 * events, cuts at each shorter length, a bad bank and the positions walkSong records.
 */
#include "pack/song_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "pack/song_reader.h"
#include "support/music_fixtures.h"

namespace {

using fixtures::patch16;
using fixtures::SongPlan;

// A drum's number is its voice counted from 0, so SNARE1 with 7 belongs on voices[7], which is
// voice 8. ODDDRUM's 11 is one past the last voice and serves as a drum without an operator. The
// first instrument is no drum, since the first record's percussive flag has to be 0.
std::vector<uint8_t> bank() {
    return fixtures::makeBank({{"PIANO1", 0},
                               {"BASS1", 0},
                               {"BDRUM1", 6},
                               {"SNARE1", 7},
                               {"TOMTOM1", 8},
                               {"CYMBAL1", 9},
                               {"HIHAT1", 10},
                               {"ODDDRUM", 11}});
}

// A small percussion-mode song: a melody on voice 1, a bass on voice 2, a snare on voice 8.
SongPlan smallSong() {
    SongPlan s;
    // Pairs are note and duration, with note 0 as a rest: 8 + 4 + 4 gives 16 ticks, the same as
    // the other two voices. The change to BASS1 at tick 8 falls where the rest begins.
    s.voices[0].notes = {{60, 8}, {0, 4}, {64, 4}};
    s.voices[0].instruments = {{0, "PIANO1"}, {8, "BASS1"}};
    s.voices[1].notes = {{36, 16}};
    s.voices[1].instruments = {{0, "bass1"}};
    s.voices[7].notes = {{60, 2}, {0, 6}, {60, 2}, {0, 6}};
    s.voices[7].instruments = {{0, "SNARE1"}};
    return s;
}

// The voice here counts from 1 while the plan's array counts from 0, so a change to voices[2]
// expects voice 3. A row with warning set needs a voice number, because the warning is compared
// with that voice's name.
struct SongCase {
    const char* what;
    std::function<void(SongPlan&)> plan;  // changes made before the song is built
    std::function<void(std::vector<uint8_t>&, const fixtures::SongOffsets&)> bytes;
    std::optional<int> voice;  // nullopt: accepted; 0: the song as a whole
    const char* words = "";
    bool warning = false;  // accepted, with one warning about `voice` holding `words`
};

class SongCheck : public testing::TestWithParam<SongCase> {};

TEST_P(SongCheck, AcceptsOrRefuses) {
    const SongCase& c = GetParam();
    SongPlan plan = smallSong();
    if (c.plan) c.plan(plan);
    std::vector<uint8_t> song = fixtures::makeSong(plan);
    // The plan was changed before the build, so its lengths and counts fit together unless set by
    // hand. This step then breaks the finished song, at offsets computed from the same changed
    // plan.
    if (c.bytes) c.bytes(song, fixtures::songOffsets(plan));
    std::vector<pack::PackProblem> warnings;
    const auto problem = pack::checkSong(song, bank(), &warnings);
    std::string all;
    for (const auto& w : warnings) all += w.message() + "\n";
    // A warning row must be accepted too, so both kinds share the first expectation; a row without
    // a voice must also leave the list empty.
    if (!c.voice || c.warning) {
        EXPECT_FALSE(problem) << problem->message();
        if (!c.voice) {
            EXPECT_TRUE(warnings.empty()) << all;
            return;
        }
        ASSERT_EQ(warnings.size(), 1u) << all;
        EXPECT_EQ(warnings[0].item, "blockSong voice " + std::to_string(*c.voice)) << all;
        EXPECT_NE(warnings[0].rule.find(c.words), std::string::npos) << all;
        return;
    }
    ASSERT_TRUE(problem) << c.what;
    const std::string item =
        *c.voice == 0 ? "blockSong" : "blockSong voice " + std::to_string(*c.voice);
    EXPECT_EQ(problem->item, item) << problem->message();
    EXPECT_NE(problem->rule.find(c.words), std::string::npos) << problem->message();
    EXPECT_LT(problem->offset, std::max<size_t>(song.size(), 65537)) << problem->message();
}

using Bytes = std::vector<uint8_t>;
using Offsets = fixtures::SongOffsets;

// The offsets also index voices from 0, so instrumentCount[10] expects voice 11. A count of 0xFFFF
// reads as -1. The song cut off in its note events keeps the 2-byte length, one 4-byte event and
// half of the next.
INSTANTIATE_TEST_SUITE_P(
    Songs, SongCheck,
    testing::Values(
        SongCase{"as built", nullptr, nullptr, std::nullopt},
        SongCase{"trailing bytes are not read", nullptr,
                 [](Bytes& b, const Offsets&) { b.resize(b.size() + 611, 0xEE); }, std::nullopt},
        SongCase{"mode byte 2", nullptr, [](Bytes& b, const Offsets&) { b[53] = 2; }, 0,
                 "mode byte"},
        SongCase{"tempo count runs away", nullptr,
                 [](Bytes& b, const Offsets& o) { patch16(b, o.tempoCount, 9000); }, 0,
                 "tempo events"},
        SongCase{"instrument count runs away", nullptr,
                 [](Bytes& b, const Offsets& o) { patch16(b, o.instrumentCount[10], 4000); }, 11,
                 "instrument events"},
        SongCase{"negative instrument count", nullptr,
                 [](Bytes& b, const Offsets& o) { patch16(b, o.instrumentCount[4], 0xFFFF); }, 5,
                 "negative"},
        SongCase{"volume count runs away", nullptr,
                 [](Bytes& b, const Offsets& o) { patch16(b, o.volumeCount[10], 100); }, 11,
                 "volume"},
        SongCase{"pitch count runs away", nullptr,
                 [](Bytes& b, const Offsets& o) { patch16(b, o.pitchCount[10], 0x8000); }, 11,
                 "pitch"},
        SongCase{"note events cut off by the end of the song", nullptr,
                 [](Bytes& b, const Offsets& o) { b.resize(o.noteLength[7] + 2 + 4 + 2); }, 8,
                 "note events"},
        SongCase{"note track longer than its events reads on into the next track",
                 [](SongPlan& s) {
                     // The one event covers 4 of the 30,000 ticks, so the walk goes on taking the
                     // bytes behind it for note events. This is the last voice, so little of the
                     // song is left to read.
                     s.voices[10].notes = {{60, 4}};
                     s.voices[10].explicitLength = true;
                     s.voices[10].length = 30000;
                     s.voices[10].instruments = {{0, "HIHAT1"}};
                 },
                 nullptr, 11, ""},
        SongCase{"note durations pass 32,767",
                 [](SongPlan& s) {
                     // 30,000 is still under the length, so the second note is read as well, and
                     // the total of 35,000 passes the largest signed 16-bit value. The next case
                     // stops at exactly that value.
                     s.voices[2].notes = {{60, 30000}, {62, 5000}};
                     s.voices[2].explicitLength = true;
                     s.voices[2].length = 32767;
                     s.voices[2].instruments = {{0, "PIANO1"}};
                 },
                 nullptr, 3, "32,767"},
        SongCase{"note durations reach exactly 32,767",
                 [](SongPlan& s) {
                     s.voices[2].notes = {{60, 30000}, {62, 2767}};
                     s.voices[2].instruments = {{0, "PIANO1"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"last note may run past the length",
                 [](SongPlan& s) {
                     // After the first note the total is 10, below 15, so the second is read. It
                     // ends at 20, five ticks past the length, and that is accepted.
                     s.voices[2].notes = {{60, 10}, {62, 10}};
                     s.voices[2].explicitLength = true;
                     s.voices[2].length = 15;
                     s.voices[2].instruments = {{0, "PIANO1"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"negative length means no note events",
                 [](SongPlan& s) {
                     s.voices[3].explicitLength = true;
                     s.voices[3].length = -5;
                 },
                 nullptr, std::nullopt},
        SongCase{"instrument missing from the bank",
                 [](SongPlan& s) {
                     s.voices[1].instruments = {{0, "ORGAN1"}};
                 },
                 nullptr, 2, "\"ORGAN1\" is not in the pack's bank: its event changes nothing",
                 true},
        SongCase{"name matched only up to its ninth byte",
                 [](SongPlan& s) {
                     // Five bytes agree, then X meets the NUL that ends BASS1: a shared beginning
                     // is no match.
                     s.voices[1].instruments = {{0, "BASS1X"}};
                 },
                 nullptr, 2, "not in the pack's bank", true},
        SongCase{"two instrument events at one tick",
                 [](SongPlan& s) {
                     s.voices[0].instruments = {{0, "PIANO1"}, {0, "BASS1"}};
                 },
                 nullptr, 1,
                 "\"BASS1\" event at tick 0 does not come after the one at tick 0: "
                 "it is never applied",
                 true},
        SongCase{"instrument events out of order",
                 [](SongPlan& s) {
                     // Ticks 4 and 2 both lie behind 9, yet one warning is expected: it names the
                     // first event out of order, and the one after it gets no warning of its own.
                     s.voices[0].instruments = {
                         {0, "PIANO1"}, {9, "BASS1"}, {4, "PIANO1"}, {2, "BASS1"}};
                 },
                 nullptr, 1, "tick 4 does not come after the one at tick 9", true},
        SongCase{"event beyond the song's end is harmless",
                 [](SongPlan& s) {
                     s.voices[0].instruments.push_back({5000, "PIANO1"});
                 },
                 nullptr, std::nullopt},
        SongCase{"melodic instrument on the cymbal voice",
                 [](SongPlan& s) {
                     // A two-operator instrument is refused on this voice, though on the snare and
                     // tom-tom voices below it only draws a warning.
                     s.voices[9].instruments = {{0, "PIANO1"}};
                 },
                 nullptr, 10, "cymbal"},
        SongCase{"wrong drum on the snare voice",
                 [](SongPlan& s) {
                     // A one-operator drum programs the operator that goes with its own number,
                     // whichever voice loads it, so the snare's operator is not set by this event.
                     s.voices[7].instruments = {{0, "HIHAT1"}};
                 },
                 nullptr, 8, "programs the hi-hat's operator, not this voice's", true},
        SongCase{"two-operator instrument on the snare voice",
                 [](SongPlan& s) {
                     s.voices[7].instruments = {{0, "PIANO1"}};
                 },
                 nullptr, 8, "both operators of channel 7", true},
        SongCase{"two-operator instrument on the tom-tom voice",
                 [](SongPlan& s) {
                     s.voices[8].instruments = {{0, "BASS1"}};
                 },
                 nullptr, 9, "both operators of channel 8", true},
        SongCase{"hi-hat on a melodic voice",
                 [](SongPlan& s) {
                     s.voices[2].instruments = {{0, "HIHAT1"}};
                 },
                 nullptr, 3, "one-operator hi-hat: loaded on this voice it programs the hi-hat's",
                 true},
        SongCase{"drum without an operator of its own",
                 [](SongPlan& s) {
                     // Number 11 matches none of the drum voices 6 to 10, so the song is refused,
                     // not just warned about. The next case shows the same instrument passing in
                     // mode 1, the melodic mode.
                     s.voices[8].instruments = {{0, "ODDDRUM"}};
                 },
                 nullptr, 9, "percussion voice 11"},
        SongCase{"drum without an operator is harmless in melodic mode",
                 [](SongPlan& s) {
                     s.mode = 1;
                     s.voices[8].instruments = {{0, "ODDDRUM"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"drum on a melodic voice",
                 [](SongPlan& s) {
                     s.voices[2].instruments = {{0, "SNARE1"}};
                 },
                 nullptr, 3, "one-operator snare drum", true},
        SongCase{"bass drum instrument on the bass drum voice",
                 [](SongPlan& s) {
                     s.voices[6].notes = {{36, 8}};
                     s.voices[6].instruments = {{0, "BDRUM1"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"every drum on its voice",
                 [](SongPlan& s) {
                     // Each instrument's number equals the index of its voice, 8, 9 and 10, so no
                     // mismatch warning is due.
                     s.voices[8].instruments = {{0, "TOMTOM1"}};
                     s.voices[9].instruments = {{0, "CYMBAL1"}};
                     s.voices[10].instruments = {{0, "hihat1"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"melodic mode lets any voice play any instrument",
                 [](SongPlan& s) {
                     // The same piano on voices[9] is refused in percussion mode, and a
                     // two-operator instrument on voices[7] draws a warning there.
                     s.mode = 1;
                     s.voices[9].instruments = {{0, "PIANO1"}};
                     s.voices[7].instruments = {{0, "BASS1"}};
                 },
                 nullptr, std::nullopt},
        SongCase{"note below the pitch table",
                 [](SongPlan& s) {
                     // Notes 11 and 108 both fall outside the table, so a playable pitch lies from
                     // 12 to 107 at the widest.
                     s.voices[0].notes = {{11, 8}};
                 },
                 nullptr, 1, "note 11"},
        SongCase{"note above the pitch table",
                 [](SongPlan& s) {
                     s.voices[1].notes = {{108, 8}};
                 },
                 nullptr, 2, "note 108"},
        SongCase{"tom-tom notes are pitched",
                 [](SongPlan& s) {
                     s.voices[8].notes = {{200, 8}};
                 },
                 nullptr, 9, "note 200"},
        SongCase{"snare ignores its note number",
                 [](SongPlan& s) {
                     // Note 3 would be refused on a pitched voice, as 11 is; the snare's number is
                     // not held against the table.
                     s.voices[7].notes = {{3, 8}};
                 },
                 nullptr, std::nullopt},
        SongCase{"larger than a block", nullptr,
                 [](Bytes& b, const Offsets&) { b.resize(65537, 0); }, 0, "64 KiB"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(SongCheck, SongWithNothingInItIsAccepted) {
    SongPlan empty;
    empty.tempoEvents = 0;
    for (auto& v : empty.voices) v.volumeEvents = v.pitchEvents = 0;
    const auto song = fixtures::makeSong(empty);
    // There are 201 fixed bytes, 2 for the tempo count, then 11 voices of 4 tracks, each with a
    // 2-byte length or count and a 15-byte name: 951 in all.
    EXPECT_EQ(song.size(), 201u + 2u + 11u * 4u * 17u);
    const auto problem = pack::checkSong(song, bank());
    EXPECT_FALSE(problem) << problem->message();
}

TEST(SongCheck, EveryCutOfTheSongIsRefused) {
    const auto song = fixtures::makeSong(smallSong());
    const auto b = bank();
    ASSERT_FALSE(pack::checkSong(song, b));
    // The built song has no spare bytes at its end, so losing even the last one has to be noticed.
    for (size_t size = 0; size < song.size(); ++size) {
        std::span<const uint8_t> cut(song.data(), size);
        const auto problem = pack::checkSong(cut, b);
        EXPECT_TRUE(problem) << "accepted a song cut to " << size << " bytes";
        if (!problem) continue;
        // An offset equal to size points just past the last byte kept, where the missing data
        // would have begun.
        EXPECT_LE(problem->offset, size);
    }
}

TEST(SongCheck, BadBankIsReportedAsTheBank) {
    auto b = bank();
    b[28 + 12 * 8] = 1;  // the first record's percussive flag, after the 8 names
    // The song itself is good here: checkSong also checks the bank, and the problem it returns
    // keeps the bank's name.
    const auto problem = pack::checkSong(fixtures::makeSong(smallSong()), b);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->item, "blockBank");
}

TEST(SongReader, RecordsWhereTheTracksLie) {
    SongPlan plan = smallSong();
    plan.voices[8].explicitLength = true;  // an empty track: the name follows directly
    plan.voices[8].length = 0;
    const auto song = fixtures::makeSong(plan);
    const auto offsets = fixtures::songOffsets(plan);
    pack::SongWalk walk;
    ASSERT_FALSE(pack::walkSong(song, walk));
    EXPECT_EQ(walk.melodicMode, 0);
    EXPECT_EQ(walk.end, song.size());
    EXPECT_EQ(walk.voices[0].noteTrackTicks, 16);
    EXPECT_EQ(walk.voices[0].noteEventCount, 3u);
    EXPECT_EQ(walk.voices[0].firstNoteEvent, offsets.noteLength[0] + 2);
    EXPECT_EQ(walk.voices[0].instrumentEventCount, 2);
    EXPECT_EQ(walk.voices[0].firstInstrumentEvent, offsets.instrumentCount[0] + 2);
    EXPECT_EQ(walk.voices[8].noteEventCount, 0u);
    // Length 0 leaves no events, so the 15-byte track name starts where the first event would
    // have, with the instrument count right after it.
    EXPECT_EQ(walk.voices[8].firstNoteEvent + 15, offsets.instrumentCount[8]);
}

}  // namespace
