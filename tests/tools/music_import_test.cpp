/*
 * Runs instrument lists, text scores and MIDI files through their importers and compares the
 * resulting bank or song with values worked out by hand. Songs come back through readVoice, which
 * uses the pack's own song walk, so the tests can speak of pitches and ticks instead of byte
 * offsets. MIDI input is built in memory with Track and smf, and midi() converts it and checks it
 * against the default bank before a test reads its voices. Bad input goes through errorOf, mostly
 * from parameter tables that expect the source's name in front and certain words in the message.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "import_error.h"
#include "importers/music_import.h"
#include "importers/music_rol_writer.h"
#include "importers/music_sources.h"
#include "pack/bank_check.h"
#include "pack/song_check.h"
#include "pack/song_reader.h"
#include "support/music_fixtures.h"

namespace {

using packtool::ImportError;

// The path is fixed when the tests are compiled, so the source tree must still be there when they
// run: the default instruments and score are read from it.
const std::string kSourceDir = DIALTONE_SOURCE_DIR;
// The PC timer's input clock divided by its full 65,536 count, about 18.2 ticks a second. A song's
// times are in these ticks, so 100 seconds is about 1,821 of them.
constexpr double kTimerTicksPerSecond = 1193182.0 / 65536.0;

std::vector<uint8_t> defaultBank() {
    return packtool::compileInstrumentList(kSourceDir + "/assets-src/music/default.instruments");
}

// One event of a voice's note track. A note of 0 is a rest and 60 is C4; ticks is how long it
// lasts, so an event's start is the sum of the ticks before it.
struct Note {
    uint16_t note, ticks;
    bool operator==(const Note&) const = default;
};
// An instrument change. Unlike a note's ticks, time counts from the start of the song, not from
// the change before.
struct Timbre {
    uint16_t time;
    std::string name;
    bool operator==(const Timbre&) const = default;
};
// Lets gtest print values instead of raw bytes when a comparison fails. It has to stay in the
// namespace of Note, because gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& o, const Note& n) {
    return o << "(" << n.note << "," << n.ticks << ")";
}
std::ostream& operator<<(std::ostream& o, const Timbre& t) {
    return o << "(" << t.time << "," << t.name << ")";
}

// Reads a voice's tracks back through the show's loader walk.
struct Voice {
    int16_t length = 0;
    std::vector<Note> notes;
    std::vector<Timbre> timbres;
};

// Takes the voice number as scores write it, from 1, while the walk's array starts at 0. A note
// event is 4 bytes, pitch then ticks; an instrument event is 14 bytes, a time and then a name that
// must end in a zero byte, since the string is read up to it. If the walk finds a problem, the
// test is marked failed and an empty Voice comes back, so offsets from a broken walk are never
// followed.
Voice readVoice(const std::vector<uint8_t>& song, int voice) {
    pack::SongWalk walk;
    const auto problem = pack::walkSong(song, walk);
    EXPECT_FALSE(problem) << problem->message();
    Voice v;
    if (problem) return v;
    const auto& t = walk.voices[voice - 1];
    v.length = t.noteTrackTicks;
    for (size_t i = 0; i < t.noteEventCount; ++i) {
        const size_t at = t.firstNoteEvent + 4 * i;
        v.notes.push_back({fixtures::get16(song, at), fixtures::get16(song, at + 2)});
    }
    for (int i = 0; i < t.instrumentEventCount; ++i) {
        const size_t at = t.firstInstrumentEvent + 14 * i;
        v.timbres.push_back(
            {fixtures::get16(song, at), std::string(reinterpret_cast<const char*>(&song[at + 2]))});
    }
    return v;
}

// Only ImportError is caught, so an exception of another type still fails the test. When nothing
// is thrown the result is a text that holds none of the expected words, and the caller's search
// then fails with a readable message.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ImportError& e) {
        return e.what();
    }
    return "(no error)";
}

// ---- Instrument list -------------------------------------------------------------------------

const char* kTwoInstruments = R"(
# a comment
instrument Keys1 melodic
  modulator attack=15 decay=3 sustain=6 release=5 multiplier=2 level=30 ksl=1 ksr=1 feedback=3 connection=fm sustaining=1 waveform=1
  carrier   attack=14 decay=2 sustain=5 release=4 multiplier=1 level=7 tremolo=1 vibrato=on waveform=2
end
instrument HAT drum=hihat
  modulator attack=15 decay=8 level=5   # no carrier: a one-operator drum
end
)";

// The sizes follow from the layout: a 28-byte header, then a 12-byte name entry and a 30-byte
// record for each instrument. With two instruments the names take bytes 28 to 51, KEYS1's record
// starts at 52 and HAT's at 82, and the bank ends at 112.
TEST(InstrumentList, CompilesToTheBankLayout) {
    const auto bank = packtool::compileInstrumentListText(kTwoInstruments, "two.txt");
    ASSERT_EQ(bank.size(), 28u + 42u * 2u);
    EXPECT_FALSE(pack::checkBank(bank));
    EXPECT_EQ(bank[0], 1);  // version 1.0
    EXPECT_EQ(bank[1], 0);
    EXPECT_EQ(std::string(bank.begin() + 2, bank.begin() + 8), "ADLIB-");
    EXPECT_EQ(fixtures::get16(bank, 8), 2);
    EXPECT_EQ(fixtures::get16(bank, 10), 2);
    // Where the records begin, after the header and two name entries: 52.
    EXPECT_EQ(fixtures::get16(bank, 16), 28 + 24);
    // Names upper-cased, in list order, pointing at their records.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bank[31])), "KEYS1");
    // The second name entry starts at 28 + 12 = 40. Its first two bytes are the number of its
    // record, counted from 0, and its name starts three bytes in, at 43.
    EXPECT_EQ(fixtures::get16(bank, 40), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bank[43])), "HAT");
    const size_t keys = 52, hat = 82;
    EXPECT_EQ(bank[keys + 0], 0);  // melodic
    EXPECT_EQ(bank[keys + 1], 0);
    // Modulator bytes 2-14: ksl, multiplier, feedback, attack, sustain, sustaining, decay,
    // release, level, tremolo, vibrato, ksr, connection.
    const std::vector<uint8_t> mod(bank.begin() + keys + 2, bank.begin() + keys + 15);
    EXPECT_EQ(mod, (std::vector<uint8_t>{1, 2, 3, 15, 6, 1, 3, 5, 30, 0, 0, 1, 1}));
    const std::vector<uint8_t> car(bank.begin() + keys + 15, bank.begin() + keys + 28);
    // The carrier's line leaves out ksl, feedback, sustaining, ksr and connection, and each of
    // them comes out as 0. The word "on" for vibrato is stored as 1, just like tremolo=1.
    EXPECT_EQ(car, (std::vector<uint8_t>{0, 1, 0, 14, 5, 0, 2, 4, 7, 1, 1, 0, 0}));
    EXPECT_EQ(bank[keys + 28], 1);  // modulator waveform
    EXPECT_EQ(bank[keys + 29], 2);  // carrier waveform
    EXPECT_EQ(bank[hat + 0], 1);    // percussive
    // Drum voices are counted from 0 in the bank and from 1 in a score, so the hi-hat is 10 here
    // and voice 11 in the score tests.
    EXPECT_EQ(bank[hat + 1], 10);   // hi-hat voice
    // A drum's modulator uses the same byte order as a melodic one: after the two leading bytes,
    // attack is the fourth and decay the seventh.
    EXPECT_EQ(bank[hat + 2 + 3], 15);
    EXPECT_EQ(bank[hat + 2 + 6], 8);
}

// Comparing whole banks shows that an instrument with no kind word is melodic and that
// percussive=1 voice=7 means the same as drum=snare.
TEST(InstrumentList, ExplicitFlagsEqualTheDrumName) {
    const auto a = packtool::compileInstrumentListText(
        "instrument P1\n modulator level=1\n carrier level=2\nend\n"
        "instrument S1 percussive=1 voice=7\n modulator level=3\nend\n",
        "a.txt");
    const auto b = packtool::compileInstrumentListText(
        "instrument P1 melodic\n modulator level=1\n carrier level=2\nend\n"
        "instrument S1 drum=snare\n modulator level=3\nend\n",
        "b.txt");
    EXPECT_EQ(a, b);
    // Equality alone would also hold if both lists were compiled wrongly in the same way, so the
    // snare's voice byte in the second record is checked by value.
    EXPECT_EQ(a[28 + 24 + 30 + 1], 7);
}

struct ListError {
    const char* text;
    const char* words;
};

class InstrumentListErrors : public testing::TestWithParam<ListError> {};

// Searching backwards from position 0 can match only at the start, which makes this a prefix test
// for the source name. The line number is checked only in rows whose words include it.
TEST_P(InstrumentListErrors, AreRefusedWithTheLine) {
    const std::string what =
        errorOf([&] { packtool::compileInstrumentListText(GetParam().text, "bad.txt"); });
    EXPECT_EQ(what.rfind("bad.txt: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().words), std::string::npos) << what;
}

// Two valid operator lines for rows that test something else. It is a macro because only string
// literals join with their neighbours at compile time; note that it adds two lines to the text
// when a row expects a line number.
#define OPS " modulator level=1\n carrier level=1\n"
// Several rows go one step past a limit: attack 16 where 15 is the largest, level 64 where 63 is,
// and a name of nine characters where eight fit. The pair A and a shows that names are compared
// without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Lists, InstrumentListErrors,
    testing::Values(
        ListError{"", "no instrument"}, ListError{"instrument A\n" OPS, "no \"end\""},
        ListError{"instrument A\n modulator atack=3\n carrier level=1\nend\n", "line 2: unknown"},
        ListError{"instrument A\n modulator attack=16\n carrier level=1\nend\n",
                  "largest value 15"},
        ListError{"instrument A\n modulator level=64\n carrier level=1\nend\n", "largest value 63"},
        ListError{"instrument A\n modulator ksl=x\n carrier level=1\nend\n", "not a number"},
        ListError{"instrument A\n modulator level=1 level=2\n carrier\nend\n", "twice"},
        ListError{"instrument NINECHARS\n" OPS "end\n", "longer than 8"},
        ListError{"instrument A\n" OPS "end\ninstrument a\n" OPS "end\n",
                  "already defined on line 1"},
        ListError{"instrument A\n modulator level=1\nend\n", "no carrier"},
        ListError{"instrument A\n carrier level=1\nend\n", "no modulator"},
        ListError{"instrument A drum=cowbell\n" OPS "end\n", "unknown drum"},
        ListError{"instrument A percussive=1 voice=3\n" OPS "end\n", "drum voice"},
        ListError{"instrument A melodic voice=7\n" OPS "end\n", "not both"},
        ListError{"instrument S drum=snare\n" OPS "end\ninstrument A\n" OPS "end\n",
                  "must be melodic"},
        ListError{" modulator level=1\n", "outside an instrument"},
        ListError{"instrument A\n" OPS " modulator level=2\nend\n", "second modulator"},
        ListError{"end\n", "outside"}));

// The full bank is 28 + 192 * 42 = 8,092 bytes and must still pass the bank check. One more
// instrument has to be refused with the limit named in the message.
TEST(InstrumentList, At192InstrumentsTheBankIsFull) {
    std::string text;
    for (int i = 0; i < 192; ++i) text += "instrument I" + std::to_string(i) + "\n" OPS "end\n";
    const auto bank = packtool::compileInstrumentListText(text, "full.txt");
    EXPECT_EQ(bank.size(), 8092u);
    EXPECT_FALSE(pack::checkBank(bank));
    text += "instrument ONEMORE\n" OPS "end\n";
    EXPECT_NE(errorOf([&] { packtool::compileInstrumentListText(text, "over.txt"); }).find("192"),
              std::string::npos);
}

TEST(InstrumentList, ReadsFromAFileAndNamesAMissingOne) {
    const auto path = fixtures::writeTempFile("list.txt", std::string(kTwoInstruments));
    EXPECT_EQ(packtool::compileInstrumentList(path),
              packtool::compileInstrumentListText(kTwoInstruments, path));
    EXPECT_NE(errorOf([] {
                  packtool::compileInstrumentList("/nonexistent/x.txt");
              }).find("/nonexistent/x.txt: there is no such file"),
              std::string::npos);
}

// ---- Score -----------------------------------------------------------------------------------

std::vector<uint8_t> score(const std::string& text) {
    return packtool::compileScoreText(text, "test.score");
}

// A whole note is 32 ticks here, so /4 is 8, /8 is 4 and a dotted eighth is 4 + 2 = 6. The tie
// joins 3 and 2 into one E4 of 5, a lone dot is a rest of the current length, and the last three
// rests merge into 2 + 2 + 27 = 31. The first part adds up to 64 ticks, two full bars, which the
// bar line requires.
TEST(Score, NotesRestsTiesAndLengths) {
    const auto song = score(R"(
voice 1 { inst PIANO1 C4/4 D#4/8 r/8 E4:3 ~:2 Bb3/8. len /16 A4 . G4 r r r:27 | C0/2 B7/2 }
)");
    const Voice v = readVoice(song, 1);
    EXPECT_EQ(v.notes, (std::vector<Note>{{60, 8},
                                          {63, 4},
                                          {0, 4},
                                          {64, 5},
                                          {58, 6},
                                          {69, 2},
                                          {0, 2},
                                          {67, 2},
                                          {0, 31},
                                          {12, 16},
                                          {107, 16}}));
    EXPECT_EQ(v.length, 64 + 32);
    EXPECT_EQ(v.timbres, (std::vector<Timbre>{{0, "PIANO1"}}));
    EXPECT_EQ(readVoice(song, 2).notes.size(), 0u);
    EXPECT_EQ(song[53], 0);                   // percussion mode by default
    EXPECT_EQ(fixtures::get16(song, 44), 8);  // ticks per beat
    EXPECT_EQ(fixtures::get16(song, 46), 4);
    EXPECT_EQ(fixtures::get16(song, 2), 4);  // version 0.4
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&song[4])), "\\roll\\default");
}

// A bar is now 3 * 12 = 36 ticks. Both bars fill it exactly, as 12 + 6 + 6 + 12 and as 18 + 18, so
// the bar lines also prove that the new settings are used for the bar check.
TEST(Score, HeaderSettingsReachTheSong) {
    const auto song = score(
        "mode melodic\nticks-per-beat 12\nbeats-per-bar 3\n"
        "voice 9 { inst PIANO1 C4/4 C4/8 C4/8 C4/4 | C4/4. C4/4. | }");
    EXPECT_EQ(song[53], 1);
    EXPECT_EQ(fixtures::get16(song, 44), 12);
    EXPECT_EQ(fixtures::get16(song, 46), 3);
    EXPECT_EQ(readVoice(song, 9).notes,
              (std::vector<Note>{{60, 12}, {60, 6}, {60, 6}, {60, 12}, {60, 18}, {60, 18}}));
}

// A transposed call shifts each note of the pattern by semitones: @up+2 turns 60 and 64 into 62
// and 66, and @up-12 into 48 and 52. A pattern may call another one defined before it; a call
// ahead of the definition is an error, as a row of ScoreErrors shows.
TEST(Score, PatternsRepeatsAndTransposition) {
    const auto song = score(R"(
pattern up { len /8 C4 E4 }
pattern twice { repeat 2 { @up } }
voice 6 { inst BASS1 @twice @up+2 @up-12 }
)");
    EXPECT_EQ(readVoice(song, 6).notes,
              (std::vector<Note>{
                  {60, 4}, {64, 4}, {60, 4}, {64, 4}, {62, 4}, {66, 4}, {48, 4}, {52, 4}}));
}

// A chord's notes go to the voices in the order both are written, so A3 is voice 3's and E4 is
// voice 5's, and a rest goes to all three. The later block for voice 3 carries on where that voice
// stopped, at tick 32, and does not start again at 0.
TEST(Score, ChordsSpreadOverTheirVoicesAndInstrumentsFollowTime) {
    const auto song = score(R"(
voices 3 4 5 { inst PAD1 A3+C4+E4/2 r/4 inst PIANO1 inst PAD1 G3+B3+D4/4 inst PIANO1 }
voice 3 { C4/4 }
)");
    EXPECT_EQ(readVoice(song, 3).notes, (std::vector<Note>{{57, 16}, {0, 8}, {55, 8}, {60, 8}}));
    EXPECT_EQ(readVoice(song, 4).notes, (std::vector<Note>{{60, 16}, {0, 8}, {59, 8}}));
    EXPECT_EQ(readVoice(song, 5).notes, (std::vector<Note>{{64, 16}, {0, 8}, {62, 8}}));
    // Two changes at tick 24: the later one wins, so the event is applied.
    EXPECT_EQ(readVoice(song, 4).timbres,
              (std::vector<Timbre>{{0, "PAD1"}, {24, "PAD1"}, {32, "PIANO1"}}));
}

// An x plays the drum's own hit note: 36 for the bass drum, 48 for the tom-tom and 60 for the
// other two whose notes are checked. After "hit E2" the following x plays 40 instead, so a hit
// setting holds from that point on.
TEST(Score, DrumVoicesByNameWithTheirHitNotes) {
    const auto song = score(R"(
voice bassdrum { inst BDRUM1 x/4 hit E2 x/4 }
voice snare { inst SNARE1 len /8 . x }
voice tomtom { inst TOMTOM1 x/4 }
voice cymbal { inst CYMBAL1 x/1 }
voice hihat { inst HIHAT1 x/16 x/16 }
)");
    EXPECT_EQ(readVoice(song, 7).notes, (std::vector<Note>{{36, 8}, {40, 8}}));
    EXPECT_EQ(readVoice(song, 8).notes, (std::vector<Note>{{0, 4}, {60, 4}}));
    EXPECT_EQ(readVoice(song, 9).notes, (std::vector<Note>{{48, 8}}));
    EXPECT_EQ(readVoice(song, 10).notes, (std::vector<Note>{{60, 32}}));
    EXPECT_EQ(readVoice(song, 11).timbres, (std::vector<Timbre>{{0, "HIHAT1"}}));
}

// The score spells bass1 in small letters while the bank stores names in capitals. The empty
// warning list shows that the two still match.
TEST(Score, CompiledSongsPassTheChecks) {
    const auto bank = defaultBank();
    const auto song = score(R"(
voice 1 { inst LEAD1 C5/4 E5/4 }
voices 3 4 5 { inst PAD1 A3+C4+E4/2 }
voice 6 { inst bass1 A2/2 }
voice snare { inst SNARE1 x/2 }
voice hihat { inst HIHAT1 len /8 x x x x }
)");
    std::vector<pack::PackProblem> none;
    const auto problem = pack::checkSong(song, bank, &none);
    EXPECT_FALSE(problem) << problem->message();
    // The streamed message is evaluated only when the expectation fails, and then the list has at
    // least one entry, so indexing it is valid.
    EXPECT_TRUE(none.empty()) << none[0].message();
    // A name that the score spells but the bank lacks is a warning of the song check.
    const auto missing = score("voice 1 { inst NOSUCH C4/4 }");
    std::vector<pack::PackProblem> warnings;
    EXPECT_FALSE(pack::checkSong(missing, bank, &warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].rule.find("\"NOSUCH\" is not in the pack's bank"), std::string::npos);
}

struct ScoreError {
    const char* text;
    const char* words;
};

class ScoreErrors : public testing::TestWithParam<ScoreError> {};

TEST_P(ScoreErrors, AreRefusedWithAMessage) {
    const std::string what = errorOf([&] { score(GetParam().text); });
    EXPECT_EQ(what.rfind("test.score: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().words), std::string::npos) << what;
}

// Some rows differ only in which limit they reach. C4/64 would be half a tick, and C4/16.. is 2 +
// 1 + 0.5. Repeating C4:100 999 times gives 99,900 ticks, too long for a song. 999 * 20 notes of
// one tick are only 19,980 ticks, but at 4 bytes each they need 79,920 bytes, over 64 KiB. The
// triple repeat adds no ticks and no notes, so only a limit on steps can stop it.
INSTANTIATE_TEST_SUITE_P(
    Scores, ScoreErrors,
    testing::Values(ScoreError{"", "no voice"},
                    ScoreError{"voice 1 { inst A C4/4 \n D4/4 zap }",
                               "line 2: unknown word \"zap\""},
                    ScoreError{"voice 1 { inst A B#7/4 }", "outside C0 to B7"},
                    ScoreError{"voice 1 { inst A Cb0/4 }", "outside C0 to B7"},
                    ScoreError{"voice 1 { inst A C/4 }", "no octave"},
                    ScoreError{"voice 1 { inst A C4/64 }", "not a whole number of ticks"},
                    ScoreError{"voice 1 { inst A C4/16.. }", "splits a tick"},
                    ScoreError{"voice 1 { inst A C4/4 C4/8 | }", "falls 12 ticks into a bar"},
                    ScoreError{"voice 1 { inst A @nothing }", "no pattern \"nothing\""},
                    ScoreError{"voice 1 { inst A C4/4 }\nmode melodic", "must come before"},
                    ScoreError{"mode melodic\nvoice snare { x }", "only in percussion mode"},
                    ScoreError{"mode melodic\nvoice 10 { x }", "outside 1 to 9"},
                    ScoreError{"voice 12 { x }", "outside 1 to 11"},
                    ScoreError{"voice 1 { C4/4 }", "voice 1 has notes but no instrument"},
                    ScoreError{"voices 1 2 { inst A C4/4 }", "1 note(s) given to 2 voice(s)"},
                    ScoreError{"voice 1 { inst A C4+E4/4 }", "2 note(s) given to 1 voice(s)"},
                    ScoreError{"voice 1 { ~/4 }", "a tie with nothing before it"},
                    ScoreError{"voice 1 { inst A repeat 999 { C4:100 } }", "32,767"},
                    ScoreError{"voice 1 { repeat 999 { repeat 999 { repeat 999 { inst A } } } }",
                               "too many steps"},
                    ScoreError{"voice 1 { inst TOOLONGNAME }", "over 8 characters"},
                    ScoreError{"voice 1 { inst A C4/4 ", "ends where \"}\" was expected"},
                    ScoreError{"voice 1 inst A }", "voice expected, not \"inst\""},
                    ScoreError{"pattern p C4 }", "\"{\" expected, not \"C4\""},
                    ScoreError{"pattern p { C4 } pattern p { D4 }", "pattern p exists"},
                    ScoreError{"voice 1 { @p }\npattern p { C4 }", "no pattern"},
                    ScoreError{"pattern p { C4 } voice 1 { inst A @p+200 }", "outside 0 to 96"},
                    ScoreError{"voice 1 { inst A repeat 0 { C4 } }", "outside 1 to 999"},
                    ScoreError{"voices 1 1 { inst A }", "named twice"},
                    ScoreError{"tempo 120", "unknown statement"},
                    ScoreError{"voice 1 { inst A repeat 999 { repeat 20 { C4:1 } } }", "64 KiB"},
                    ScoreError{"pattern a-b { C4 }", "letters, digits and _"}));

// Each repeat runs once, so the score expands to a single C4 and no limit on steps, length or size
// can refuse it. Only the depth of the braces can, and it must do so with an ImportError before
// the nesting exhausts the stack.
TEST(Score, DeepNestingIsRefusedNotOverflowed) {
    std::string text = "voice 1 { inst A ";
    for (int i = 0; i < 200; ++i) text += "repeat 1 { ";
    text += "C4 ";
    for (int i = 0; i < 200; ++i) text += "} ";
    text += "}";
    EXPECT_NE(errorOf([&] { score(text); }).find("nest too deep"), std::string::npos);
}

// ---- The default show's music ----------------------------------------------------------------

TEST(DefaultMusic, CompilesAndPassesBothChecks) {
    const auto bank = defaultBank();
    const auto song = packtool::compileScore(kSourceDir + "/assets-src/music/song.score");
    const auto bankProblem = pack::checkBank(bank);
    EXPECT_FALSE(bankProblem) << bankProblem->message();
    std::vector<pack::PackProblem> warnings;
    const auto songProblem = pack::checkSong(song, bank, &warnings);
    EXPECT_FALSE(songProblem) << songProblem->message();
    EXPECT_TRUE(warnings.empty()) << warnings[0].message();
    EXPECT_LE(song.size(), 65536u);
    EXPECT_EQ(song[53], 0);  // percussion mode
    // Walks the bank's 12-byte name entries, whose names start 3 bytes in, for the count stored at
    // offset 10. These names are looked up in the bank itself because the song check warns only
    // about names that a song uses.
    for (const char* name : {"PIANO1", "BASS1", "SNARE1", "HIHAT1", "CYMBAL1", "BDRUM1"}) {
        bool found = false;
        for (size_t at = 28 + 3; at < 28 + 12u * fixtures::get16(bank, 10); at += 12) {
            found |= std::string(reinterpret_cast<const char*>(&bank[at])) == name;
        }
        EXPECT_TRUE(found) << name;
    }

    // About two minutes; every voice the same length so the loop stays in step.
    const Voice lead = readVoice(song, 1);
    // The limits of 100 and 140 seconds are about 1,821 and 2,549 ticks.
    const double seconds = lead.length / kTimerTicksPerSecond;
    EXPECT_GT(seconds, 100.0);
    EXPECT_LT(seconds, 140.0);
    // Voice 9, the tom-tom, is not in this list, so neither its length nor its sound is checked
    // here.
    for (int voice : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11}) {
        const Voice v = readVoice(song, voice);
        EXPECT_EQ(v.length, lead.length) << "voice " << voice;
        // Everything but the tom-tom is heard within the first 20 seconds.
        uint32_t time = 0;
        bool heard = false;
        for (const Note& n : v.notes) {
            // The test is on a note's start: 20 seconds is about 364.1 ticks, so a note that
            // starts at tick 364 still counts and one at 365 does not.
            if (time >= 20 * kTimerTicksPerSecond) break;
            heard |= n.note != 0;
            time += n.ticks;
        }
        EXPECT_TRUE(heard) << "voice " << voice << " is silent in the first 20 seconds";
    }
}

// ---- MIDI ------------------------------------------------------------------------------------

struct Track {
    // Builds the body of one track chunk. The methods append and return the track itself, so calls
    // can be chained in file order. Nothing is validated and no end event is added unless end() is
    // called, which lets the error tests write broken tracks.
    std::vector<uint8_t> bytes;
    // Writes a MIDI variable-length number: 7 bits a byte, highest group first, with the top bit
    // set on all but the last. The groups are collected lowest first and then written backwards;
    // 192 gives 0x40 and 1, and goes out as 0x81 0x40. The do loop makes 0 one byte rather than
    // none, and five groups are enough for 32 bits.
    Track& delta(uint32_t d) {
        uint8_t groups[5];
        int n = 0;
        do {
            groups[n++] = d & 0x7F;
            d >>= 7;
        } while (d != 0);
        while (n-- > 0) bytes.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
        return *this;
    }
    // Appends bytes with no delta time in front, so the caller must supply one where the format
    // needs it.
    Track& raw(std::initializer_list<uint8_t> data) {
        bytes.insert(bytes.end(), data);
        return *this;
    }
    Track& ev(uint32_t d, std::initializer_list<uint8_t> data) { return delta(d).raw(data); }
    // The tempo is in microseconds per quarter note, stored in three bytes with the highest first:
    // 500,000 is 07 A1 20.
    Track& tempo(uint32_t d, uint32_t micros) {
        return ev(d, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                      static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)});
    }
    Track& end() { return ev(0, {0xFF, 0x2F, 0x00}); }
};

void be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// Wraps the tracks in a header chunk and one chunk each, with true lengths. Format and track count
// go into the low byte only, so both must stay below 256; division keeps both bytes because SMPTE
// timing uses the high one.
std::vector<uint8_t> smf(uint16_t format, uint16_t division, const std::vector<Track>& tracks) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    be32(out, 6);
    out.insert(out.end(), {0, static_cast<uint8_t>(format), 0, static_cast<uint8_t>(tracks.size()),
                           static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        be32(out, static_cast<uint32_t>(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// Timer ticks at `seconds`, the way a listener's clock would place them.
uint16_t at(double seconds) {
    // Rounds a moment in the song, not a length. Tests subtract two of these moments to get a
    // duration, so rounding does not pile up: a quarter second alone rounds to 5 ticks, and four
    // of them would make 20, while a full second is 18.
    return static_cast<uint16_t>(std::lround(seconds * 1193182.0 / 65536.0));
}

// The usual way for tests to convert a file that should work. A warning counts as a failure too,
// which catches a converter that names an instrument the default bank lacks.
std::vector<uint8_t> midi(const std::vector<uint8_t>& bytes) {
    auto song = packtool::convertMidi(bytes, "test.mid");
    std::vector<pack::PackProblem> warnings;
    const auto problem = pack::checkSong(song, defaultBank(), &warnings);
    EXPECT_FALSE(problem) << problem->message();
    EXPECT_TRUE(warnings.empty()) << warnings[0].message();
    return song;
}

TEST(Midi, TypeZeroNotesAtTheDefaultTempo) {
    // 96 ticks a quarter at 120 beats a minute: a quarter is half a second.
    Track t;
    t.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).ev(0, {0x90, 64, 90});
    t.ev(0, {0xFF, 0x01, 1, 'x'});  // a text event between: running status carries on
    t.ev(96, {64, 0}).end();        // running status: note-on with velocity 0 ends it
    const auto song = midi(smf(0, 96, {t}));
    const Voice v = readVoice(song, 1);
    EXPECT_EQ(v.notes, (std::vector<Note>{{60, at(0.5)}, {64, uint16_t(at(1.0) - at(0.5))}}));
    EXPECT_EQ(v.timbres, (std::vector<Timbre>{{0, "PIANO1"}}));
    EXPECT_EQ(song[53], 0);
}

// The tempo events are in a track with no notes, so they must be merged by time with the other
// track. At the default tempo alone, the two notes would end at 1.5 and 2.0 seconds instead of
// 1.25 and 2.25.
TEST(Midi, TempoChangesAreHonouredAcrossTracks) {
    Track tempo;
    tempo.tempo(0, 500000).tempo(192, 250000).tempo(96, 1000000).end();
    Track notes;
    // A rest of two quarters at 120, a quarter at 240, a quarter at 60.
    notes.ev(192, {0x91, 67, 80}).ev(96, {0x81, 67, 0}).ev(0, {0x91, 69, 80}).ev(96, {0x81, 69, 0});
    notes.end();
    const auto song = midi(smf(1, 96, {tempo, notes}));
    const Voice v = readVoice(song, 1);
    EXPECT_EQ(v.notes, (std::vector<Note>{{0, at(1.0)},
                                          {67, uint16_t(at(1.25) - at(1.0))},
                                          {69, uint16_t(at(2.25) - at(1.25))}}));
}

TEST(Midi, EveryProgramFindsItsInstrumentInTheDefaultBank) {
    for (int program = 0; program < 128; ++program) {
        Track t;
        t.ev(0, {0xC3, static_cast<uint8_t>(program)}).ev(0, {0x93, 60, 100});
        t.ev(96, {0x83, 60, 0}).end();
        const auto song = midi(smf(0, 96, {t}));  // checks the song against the default bank
        ASSERT_EQ(readVoice(song, 1).timbres.size(), 1u) << program;
    }
}

// The high byte of the division is the frame rate as a negative number, 256 - 25 = 231, and the
// low byte is ticks per frame. Event times are then 0.5 and 2.0 seconds, without a tempo.
TEST(Midi, SmpteTimeDivision) {
    Track t;  // 25 frames of 40 ticks: 1000 ticks a second
    t.ev(500, {0x90, 72, 100}).ev(1500, {0x80, 72, 0}).end();
    const auto song = midi(smf(0, static_cast<uint16_t>((256 - 25) << 8 | 40), {t}));
    EXPECT_EQ(readVoice(song, 1).notes,
              (std::vector<Note>{{0, at(0.5)}, {72, uint16_t(at(2.0) - at(0.5))}}));
}

// Voice 1 goes to channel 3 although its track comes second, because its note starts at 0 and the
// other at half a second. Channel 6 has no program change and gets the piano, and its instrument
// event stands at its first note, not at tick 0.
TEST(Midi, ChannelsTakeVoicesInTheOrderOfTheirFirstNote) {
    Track a, b;
    a.ev(96, {0x95, 50, 100}).ev(96, {0x85, 50, 0}).end();                    // channel 6, later
    b.ev(0, {0xC2, 33}).ev(0, {0x92, 40, 100}).ev(192, {0x82, 40, 0}).end();  // channel 3, first
    const auto song = midi(smf(1, 96, {a, b}));
    const Voice first = readVoice(song, 1), second = readVoice(song, 2);
    EXPECT_EQ(first.notes, (std::vector<Note>{{40, at(1.0)}}));
    EXPECT_EQ(first.timbres, (std::vector<Timbre>{{0, "BASS1"}}));  // program 33: a bass
    EXPECT_EQ(second.notes, (std::vector<Note>{{0, at(0.5)}, {50, uint16_t(at(1.0) - at(0.5))}}));
    EXPECT_EQ(second.timbres, (std::vector<Timbre>{{at(0.5), "PIANO1"}}));
}

// No note is ever released. Each of the first six channels must still end with a note of 8 ticks,
// however early it began. The seventh channel's only key is 60 + 6 = 66, so finding no 66 in any
// voice proves that it was not moved elsewhere.
TEST(Midi, SeventhMelodicChannelIsDropped) {
    Track t;  // channels 0-6 each start one held note, 10 ticks apart
    for (uint8_t c = 0; c < 7; ++c) {
        t.ev(10, {static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(60 + c), 100});
    }
    t.end();
    const auto song = midi(smf(0, 96, {t}));
    for (int voice = 1; voice <= 11; ++voice) {
        const Voice v = readVoice(song, voice);
        if (voice <= 6) {
            ASSERT_FALSE(v.notes.empty()) << voice;
            EXPECT_EQ(v.notes.back(), (Note{uint16_t(60 + voice - 1), 8})) << voice;
        } else {
            EXPECT_TRUE(v.notes.empty()) << voice;  // nothing melodic lands on the drums
        }
        for (const Note& n : v.notes) EXPECT_NE(n.note, 66) << voice;
    }
}

// Voice 1 follows the highest key held, and a second strike of a held key starts a new note. E is
// struck twice, so it takes two releases to end it, and only then does C come to the top.
TEST(Midi, PolyphonyKeepsTheHighestNote) {
    Track t;
    t.ev(0, {0x90, 60, 100}).ev(0, {0x90, 67, 100}).ev(0, {0x90, 64, 100});  // chord C E G
    t.ev(96, {0x80, 67, 0});                                                 // G released: E sounds
    t.ev(96, {0x90, 64, 100});                     // E struck again (held twice): sounds again
    t.ev(96, {0x80, 64, 0}).ev(0, {0x80, 64, 0});  // both E's off: C remains
    t.ev(96, {0x80, 60, 0}).end();
    const auto song = midi(smf(0, 96, {t}));
    EXPECT_EQ(readVoice(song, 1).notes, (std::vector<Note>{{67, at(0.5)},
                                                           {64, uint16_t(at(1.0) - at(0.5))},
                                                           {64, uint16_t(at(1.5) - at(1.0))},
                                                           {60, uint16_t(at(2.0) - at(1.5))}}));
    // The chord's lower keys take the voices nobody else wants, one rank each.
    EXPECT_EQ(readVoice(song, 2).notes,
              (std::vector<Note>{{64, at(0.5)}, {60, uint16_t(at(1.5) - at(0.5))}}));
    // A third voice is needed only while all three keys are down, which lasts until G is released
    // at half a second.
    EXPECT_EQ(readVoice(song, 3).notes, (std::vector<Note>{{60, at(0.5)}}));
    EXPECT_TRUE(readVoice(song, 4).notes.empty());  // never more than three keys at once
}

// Voices 1 and 2 go to the two channels' top notes, 72 and 55. The chord's remaining keys, 52 and
// 48, then take voices 3 and 4, and voices 5 and 6 stay empty because no further key is held.
TEST(Midi, SpareVoicesGoToTheChannelThatHoldsMostKeys) {
    Track t;  // channel 1 a single line, channel 2 a three-note chord, both from the start
    t.ev(0, {0x90, 72, 100}).ev(0, {0x91, 48, 100}).ev(0, {0x91, 52, 100}).ev(0, {0x91, 55, 100});
    t.ev(192, {0x80, 72, 0}).ev(0, {0x81, 48, 0}).ev(0, {0x81, 52, 0}).ev(0, {0x81, 55, 0}).end();
    const auto song = midi(smf(0, 96, {t}));
    const std::vector<uint16_t> expected = {72, 55, 52, 48};
    for (int voice = 1; voice <= 6; ++voice) {
        const Voice v = readVoice(song, voice);
        if (voice <= 4) {
            EXPECT_EQ(v.notes, (std::vector<Note>{{expected[voice - 1], at(1.0)}})) << voice;
        } else {
            EXPECT_TRUE(v.notes.empty()) << voice;
        }
    }
}

// One MIDI tick here is about 0.095 timer ticks and would round to nothing, so the note is given a
// full tick. The rest after it gives that tick up, 18 - 1 = 17, and the next note still starts on
// time.
TEST(Midi, ANoteShorterThanATickStillSounds) {
    Track t;
    t.ev(0, {0x90, 62, 100}).ev(1, {0x80, 62, 0}).ev(191, {0x90, 65, 100}).ev(96, {0x80, 65, 0});
    t.end();
    const auto song = midi(smf(0, 96, {t}));
    EXPECT_EQ(readVoice(song, 1).notes,
              (std::vector<Note>{
                  {62, 1}, {0, uint16_t(at(1.0) - 1)}, {65, uint16_t(at(1.5) - at(1.0))}}));
}

// A hit lasts 8 ticks unless the same drum is struck again sooner. Releases do not matter: only
// the tom has one, about 9 ticks after its strike, and it still gets 8. The pitch is the drum's
// own and not the key, so key 38 plays 60 on the snare. Key 81 has no drum and leaves no note.
TEST(Midi, GeneralMidiDrumsGoToTheDrumVoices) {
    Track t;  // channel 10: kick, snare, closed hat, crash, low tom, and an unmapped key
    t.ev(0, {0x99, 36, 100}).ev(0, {0x99, 42, 100}).ev(48, {0x99, 42, 100});
    t.ev(48, {0x99, 38, 100}).ev(0, {0x99, 49, 100}).ev(96, {0x99, 45, 100});
    t.ev(0, {0x99, 81, 100}).ev(96, {0x89, 45, 0}).end();
    const auto song = midi(smf(0, 96, {t}));
    const Voice kick = readVoice(song, 7), snare = readVoice(song, 8), tom = readVoice(song, 9),
                crash = readVoice(song, 10), hat = readVoice(song, 11);
    EXPECT_EQ(kick.timbres, (std::vector<Timbre>{{0, "BDRUM1"}}));
    EXPECT_EQ(kick.notes, (std::vector<Note>{{36, 8}}));
    EXPECT_EQ(snare.notes, (std::vector<Note>{{0, at(0.5)}, {60, 8}}));
    EXPECT_EQ(snare.timbres, (std::vector<Timbre>{{0, "SNARE1"}}));
    EXPECT_EQ(tom.notes, (std::vector<Note>{{0, at(1.0)}, {48, 8}}));
    EXPECT_EQ(crash.timbres, (std::vector<Timbre>{{0, "CYMBAL1"}}));
    // Two hats a quarter apart (about 4.6 ticks): the first is keyed until the second.
    EXPECT_EQ(hat.notes, (std::vector<Note>{{60, at(0.25)}, {60, 8}}));
    EXPECT_EQ(readVoice(song, 1).notes.size(), 0u);  // drums are not melodic voices
}

struct MidiError {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* words;
};

// The body must hold its own delta times, since it is copied as it is. The chunk length is correct
// even when the events inside are broken, so an error comes from the event reader and not from the
// chunk's size.
std::vector<uint8_t> withTrack(std::initializer_list<uint8_t> body, uint16_t division = 96) {
    Track t;
    t.raw(body);
    return smf(0, division, {t});
}

class MidiErrors : public testing::TestWithParam<MidiError> {};

TEST_P(MidiErrors, AreRefusedWithAMessage) {
    const std::string what = errorOf([&] { packtool::convertMidi(GetParam().bytes, "bad.mid"); });
    EXPECT_EQ(what.rfind("bad.mid: ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().words), std::string::npos) << GetParam().what << ": " << what;
}

// Drops bytes from the end but leaves the chunk length as written, so the last chunk claims more
// than the file holds. The amount dropped must not exceed the size, or the subtraction wraps
// round.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// The long delta has its fourth byte still marked as continued, which asks for a fifth. The delta
// in "far too long" is valid at four bytes but stands for 33,554,431 ticks, over three million
// timer ticks at the default tempo. The SMPTE row has a proper frame rate with 0 ticks per frame.
INSTANTIATE_TEST_SUITE_P(
    Files, MidiErrors,
    testing::Values(
        MidiError{"empty", {}, "header chunk of 4 bytes runs past the end"},
        MidiError{"not midi", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "no \"MThd\""},
        MidiError{"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, "shorter than 6"},
        MidiError{"type 2", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96}, "type 2"},
        MidiError{"no tracks", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 0, 0, 96}, "no tracks"},
        MidiError{"division 0", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0}, "division"},
        MidiError{
            "missing track", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96}, "0 of its 2"},
        MidiError{"chunk too long", cut(withTrack({0, 0x90, 60, 100, 0, 0xFF, 0x2F, 0}), 2),
                  "runs past the end"},
        MidiError{"event cut", withTrack({0, 0x90, 60}), "ends inside a channel event"},
        MidiError{"data without status", withTrack({0, 60, 100}), "status byte was expected"},
        MidiError{"long delta", withTrack({0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 60, 1}),
                  "longer than 4 bytes"},
        MidiError{"bad data byte", withTrack({0, 0x90, 60, 200}), "128 or more"},
        MidiError{"bad tempo", withTrack({0, 0xFF, 0x51, 2, 1, 2}), "length is not 3"},
        MidiError{"zero tempo", withTrack({0, 0xFF, 0x51, 3, 0, 0, 0}), "tempo of 0"},
        MidiError{"meta too long", withTrack({0, 0xFF, 0x01, 40, 'a'}), "runs past the end"},
        MidiError{"realtime byte", withTrack({0, 0xF8}), "does not belong"},
        MidiError{"no notes", withTrack({0, 0xC0, 5, 0, 0xFF, 0x2F, 0}), "no notes"},
        MidiError{"far too long", withTrack({0x8F, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}), "32,767"},
        MidiError{"bad smpte", withTrack({0, 0x90, 60, 1}, 0xE700), "SMPTE"}),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names, so "not midi" becomes
        // not_midi. Labels must therefore still differ after the change. The cast matters because
        // isalnum is undefined for negative values.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Tries each shorter length from 0 up to one byte less than the whole file, which is first shown
// to convert. The file includes a system-exclusive event and running status to widen what the
// reader meets. Any exception other than ImportError ends the test as a failure.
TEST(Midi, EveryCutOfAFileConvertsOrIsRefused) {
    Track tempo;
    tempo.tempo(0, 400000).ev(0, {0xF0, 2, 1, 0xF7}).end();
    Track notes;
    notes.ev(0, {0xC1, 40}).ev(0, {0x91, 60, 100}).ev(48, {62, 100}).ev(48, {0x81, 60, 0});
    notes.ev(0, {0x99, 38, 100}).ev(96, {0x81, 62, 0}).end();
    const auto file = smf(1, 96, {tempo, notes});
    ASSERT_NO_THROW(packtool::convertMidi(file, "whole.mid"));
    int refused = 0;
    for (size_t size = 0; size < file.size(); ++size) {
        const std::vector<uint8_t> part(file.begin(), file.begin() + size);
        try {
            packtool::convertMidi(part, "part.mid");
        } catch (const ImportError&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, static_cast<int>(file.size()));  // the chunk lengths no longer fit
}

// Each round is 20 MIDI ticks, so the whole is 1,562.5 seconds or about 28,448 timer ticks, within
// the length limit. The 30,000 events at 4 bytes each are what exceed the block, so the message
// must speak of size.
TEST(Midi, TooManyNotesForOneBlockAreRefused) {
    Track t;
    // 15,000 notes and rests of about a tick each: under 32,767 ticks, but 120 KB of events.
    for (int i = 0; i < 15000; ++i) t.ev(10, {0x90, 60, 100}).ev(10, {0x80, 60, 0});
    t.end();
    const std::string what = errorOf([&] { packtool::convertMidi(smf(0, 96, {t}), "many.mid"); });
    EXPECT_NE(what.find("more than one 64 KiB block"), std::string::npos) << what;
}

// The two voices used have different numbers of events, so a size that ignored either kind would
// not match what is written. RolSong counts voices from 0, which makes index 10 the eleventh. An
// empty song fixes the constant part: 209 bytes plus 80 for each of 11 voices, 1,089 in all.
TEST(RolWriter, SizeIsKnownBeforeWriting) {
    packtool::RolSong song;
    song.voices[0].notes = {{60, 8}, {0, 4}};
    song.voices[0].instruments = {{0, "PIANO1"}, {8, "BASS1"}};
    song.voices[10].notes = {{60, 2}};
    EXPECT_EQ(packtool::rolSize(song), packtool::writeRol(song).size());
    EXPECT_EQ(packtool::rolSize(packtool::RolSong{}), 201u + 8u + 11u * (17u * 4u + 12u));
}

// Passing the path as the source name makes both calls equal in every input, so the only
// difference left is reading the file.
TEST(Midi, ReadsFromAFile) {
    Track t;
    t.ev(0, {0x90, 60, 100}).ev(96, {0x80, 60, 0}).end();
    const auto bytes = smf(0, 96, {t});
    const auto path = fixtures::writeTempFile("one.mid", bytes);
    EXPECT_EQ(packtool::importMidi(path), packtool::convertMidi(bytes, path));
}

}  // namespace
