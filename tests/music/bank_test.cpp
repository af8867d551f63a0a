// The instrument bank: the bank file over the stored bank, the name and instrument tables, and
// the resolution of the song's instrument names.
#include "music/bank.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "formats/bank_layout.h"
#include "music/opl.h"
#include "music/song_loader.h"
#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "support/program_harness.h"

namespace {

namespace fs = std::filesystem;
using fixtures::makeBank;
using fixtures::makePatternBank;
using fixtures::NameRecord;
using fixtures::padded;
using fixtures::Record;
using fixtures::TempDir;
using testing_support::ProgramHarness;
using Bytes = std::vector<uint8_t>;

constexpr size_t kBlockBank = 8096;

Bytes blockBytes(uint8_t block, size_t size) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = pc::peekb(show::blockPtr(block, uint16_t(i)));
    return out;
}

// The reasons the run marked for refusing a bank file.
std::vector<int64_t> refusals(const vpc::TraceLog& trace) {
    std::vector<int64_t> out;
    for (const auto& e : trace.events()) {
        if (e.ev == "mark" && e.str("name") == "bank_refused") out.push_back(e.num("value"));
    }
    return out;
}

// A harness whose stored bank is `stored` (padded to blockBank's size) and whose DOS
// directory is `dir`.
void setUp(ProgramHarness& h, const Bytes& stored, const TempDir& dir) {
    h.pack.blocks[assets::blockBank] = padded(stored, kBlockBank);
    h.pack.blocks[assets::blockSong] = fixtures::makeSong(0, {}).bytes;
    h.config.dosDirectory = dir.path();
}

TEST(LoadBankFile, WithoutAFileTheStoredBankIsParsed) {
    TempDir dir;
    ProgramHarness h;
    const Bytes stored = makePatternBank(7);
    setUp(h, stored, dir);
    h.run([&](vpc::Machine&) {
        music::loadBankFile();
        EXPECT_EQ(blockBytes(assets::blockBank, kBlockBank), padded(stored, kBlockBank));
        music::parseBank();
        EXPECT_EQ(show::ds().music.instrumentCount, 7);
    });
    int opens = 0;
    for (const auto& e : h.trace.events()) {
        if (e.ev != "dos_open") continue;
        ++opens;
        EXPECT_EQ(e.str("name"), "standard.bnk");
        EXPECT_EQ(e.num("mode"), 2);  // read and write, although only read
        EXPECT_EQ(e.num("ok"), 0);
    }
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(refusals(h.trace).empty());
}

TEST(LoadBankFile, AShorterFileReplacesOnlyItsOwnLength) {
    TempDir dir;
    const Bytes stored = makePatternBank(20);
    const Bytes file = makeBank({{"FILE0", 0}, {"FILE1", 1}, {"FILE2", 2}},
                                {Record{}, fixtures::patternRecord(0x40), Record{}});
    dir.write("STANDARD.BNK", file);  // DOS names match without regard to case
    ProgramHarness h;
    setUp(h, stored, dir);
    h.run([&](vpc::Machine&) {
        music::loadBankFile();
        const Bytes block = blockBytes(assets::blockBank, kBlockBank);
        Bytes expected = padded(stored, kBlockBank);
        std::copy(file.begin(), file.end(), expected.begin());
        EXPECT_EQ(block, expected);
        music::parseBank();
        const auto& m = show::ds().music;
        EXPECT_EQ(m.instrumentCount, 3);
        EXPECT_EQ(std::memcmp(m.bankNameTable[1].name, "FILE1", 6), 0);
        EXPECT_EQ(m.instrumentTable[1][0], 0x41);  // record 1 from its byte 1
    });
    EXPECT_TRUE(refusals(h.trace).empty());
}

// Bytes after the last record, as an editor may leave them: up to blockBank's size in all.
Bytes withTail(Bytes bank) {
    while (bank.size() < kBlockBank) bank.push_back(uint8_t(0xA5 ^ bank.size()));
    return bank;
}

TEST(LoadBankFile, FullSizeFilesAreRead) {
    struct Case {
        const char* what;
        Bytes file;
        int count;
    };
    const Case cases[] = {
        {"192 instruments, 8,092 bytes", makePatternBank(192), 192},
        {"a bank padded with zeros to 8,096 bytes", padded(makePatternBank(2), kBlockBank), 2},
        {"a bank followed by bytes that are never read", withTail(makePatternBank(3)), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("standard.bnk", c.file);
        ProgramHarness h;
        setUp(h, makePatternBank(5), dir);
        h.run([&](vpc::Machine&) {
            music::loadBankFile();
            const Bytes block = blockBytes(assets::blockBank, c.file.size());
            EXPECT_EQ(block, c.file);
            music::parseBank();
            EXPECT_EQ(show::ds().music.instrumentCount, c.count);
        });
        EXPECT_TRUE(refusals(h.trace).empty());
    }
}

TEST(LoadBankFile, FilesThatCannotBeReadSafelyLeaveTheStoredBank) {
    const Bytes good = makeBank({{"GOOD0", 0}, {"GOOD1", 1}}, {Record{}, Record{}});
    // Names 0-3, the third pointing to record 0x100: its low byte 0 ends the list early.
    const Bytes earlyEnd = makeBank({{"A", 0}, {"B", 1}, {"C", 0x100}, {"D", 3}},
                                    {Record{}, fixtures::patternRecord(1),
                                     fixtures::patternRecord(2), fixtures::patternRecord(3)});
    Record percussiveFirst{};
    percussiveFirst[0] = 1;
    const Bytes flagged =
        makeBank({{"A", 0}, {"B", 1}, {"C", 2}}, {percussiveFirst, Record{}, Record{}});
    const Bytes fewerRecords = makeBank({{"A", 0}, {"B", 1}, {"C", 2}}, {Record{}, Record{}});
    const Bytes pastRecords = makeBank({{"A", 0}, {"B", 2}}, {Record{}, Record{}});
    const Bytes firstPastRecords =
        makeBank({{"A", 0x0103}, {"B", 1}, {"C", 2}}, {Record{}, Record{}, Record{}});
    const Bytes namesOnly = makeBank({{"A", 0}, {"B", 1}, {"C", 2}}, {});
    // A list that ends early after "A" and whose bytes from there on are zero: the reader would
    // take two zeroed records; only the header shows that three names were meant.
    const Bytes earlyEndZeroTail =
        makeBank({{"A", 0}, {"B", 0x100}, {"C", 0x200}}, {Record{}, Record{}, Record{}});
    Bytes recordsElsewhere = good;
    recordsElsewhere[16] = uint8_t(recordsElsewhere[16] + 2);
    using F = formats::BankFault;
    auto fault = [](F f) { return int(f); };

    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        int refusal;  // the reason marked, 0 for none
        bool opened;
    };
    auto file = [](const Bytes& bytes) {
        return [bytes](const fs::path& dir) {
            std::ofstream(dir / "standard.bnk", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
    };
    const Case cases[] = {
        {"read-only file",
         [&](const fs::path& dir) {
             file(good)(dir);
             fs::permissions(dir / "standard.bnk", fs::perms::owner_read | fs::perms::group_read |
                                                       fs::perms::others_read);
         },
         0, false},
        {"directory", [](const fs::path& dir) { fs::create_directory(dir / "standard.bnk"); }, 0,
         false},
        {"FIFO",
         [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "standard.bnk").c_str(), 0666), 0); },
         0, false},
        {"symlink",
         [&](const fs::path& dir) {
             file(good)(dir);
             fs::rename(dir / "standard.bnk", dir / "real.bnk");
             fs::create_symlink(dir / "real.bnk", dir / "standard.bnk");
         },
         0, false},
        {"one byte longer than blockBank", file(padded(good, kBlockBank + 1)), fault(F::tooLong),
         true},
        {"longer than 64 KiB, whose low 16 bits of length are small",
         file(padded(good, 65536 + good.size())), fault(F::tooLong), true},
        {"empty file", file({}), fault(F::headerCut), true},
        {"shorter than a header and one name", file(Bytes(good.begin(), good.begin() + 39)),
         fault(F::recordsMissing), true},
        {"names without records", file(namesOnly), fault(F::recordsMissing), true},
        {"fewer records than names", file(fewerRecords), fault(F::recordsMissing), true},
        {"first record's percussive flag set", file(flagged), fault(F::firstRecordFlagged), true},
        {"a later name's record index has low byte 0", file(earlyEnd), fault(F::listEndsEarly),
         true},
        {"the same, with the list that ends early followed by zeros only", file(earlyEndZeroTail),
         fault(F::listEndsEarly), true},
        {"a header that puts the records elsewhere", file(recordsElsewhere), fault(F::recordsMoved),
         true},
        {"a name pointing past the records", file(pastRecords), fault(F::indexOutOfRange), true},
        {"the first name pointing past the records", file(firstPastRecords),
         fault(F::indexOutOfRange), true},
    };
    const Bytes stored = makePatternBank(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir.path());
        ProgramHarness h;
        setUp(h, stored, dir);
        h.run([&](vpc::Machine&) {
            music::loadBankFile();
            EXPECT_EQ(blockBytes(assets::blockBank, kBlockBank), padded(stored, kBlockBank));
            music::parseBank();
            EXPECT_EQ(show::ds().music.instrumentCount, 9);
        });
        const auto marks = refusals(h.trace);
        if (c.refusal) {
            EXPECT_EQ(marks, std::vector<int64_t>{c.refusal});
        } else {
            EXPECT_TRUE(marks.empty());
        }
        for (const auto& e : h.trace.events()) {
            if (e.ev == "dos_open") {
                EXPECT_EQ(e.num("ok"), c.opened ? 1 : 0);
            }
        }
    }
}

TEST(LoadBankFile, NeverWritesPastASmallerBankBlock) {
    // A show whose bank block holds 160 bytes: a sound 8,000-byte bank file would reach the song.
    TempDir dir;
    dir.write("standard.bnk", padded(makePatternBank(3), 8000));
    ProgramHarness h;
    h.pack.blocks[assets::blockBank] = padded(makePatternBank(3), 160);
    const Bytes song = fixtures::makeSong(0, {}).bytes;
    h.pack.blocks[assets::blockSong] = song;
    h.config.dosDirectory = dir.path();
    h.run([&](vpc::Machine&) {
        music::loadBankFile();
        EXPECT_EQ(blockBytes(assets::blockSong, song.size()), song);
    });
    EXPECT_EQ(refusals(h.trace), std::vector<int64_t>{int64_t(formats::BankFault::tooLong)});
}

TEST(ParseBank, NameListAndShiftedSlots) {
    Record r0{}, r1 = fixtures::patternRecord(0x20), r2 = fixtures::patternRecord(0x80);
    r1[0] = 0x55;  // percussive flags, which end up in the slot before
    r2[0] = 0x66;
    for (size_t k = 1; k < 30; ++k) r0[k] = uint8_t(0xA0 + k);
    // The first record is taken whole, index 7 and all; only index low bytes are kept.
    const Bytes bank = makeBank({{"first", 7}, {"second", 0x0201}, {"third", 2}}, {r0, r1, r2});
    TempDir dir;
    ProgramHarness h;
    setUp(h, bank, dir);
    h.run([&](vpc::Machine&) {
        auto& m = show::ds().music;
        m.instrumentTable[2][29] = 0xEE;
        m.instrumentTable[3][0] = 0xEF;
        music::parseBank();
        EXPECT_EQ(m.instrumentCount, 3);
        EXPECT_EQ(m.bankNameTable[0].recordIndex, 7);
        EXPECT_EQ(m.bankNameTable[1].recordIndex, 1);
        EXPECT_EQ(m.bankNameTable[2].recordIndex, 2);
        EXPECT_EQ(std::memcmp(m.bankNameTable[1].name, "second\0\0\0", 9), 0);
        EXPECT_EQ(m.bankNameTable[3].recordIndex, 0);
        const Record* records[] = {&r0, &r1, &r2};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            for (int k = 0; k < 29; ++k) EXPECT_EQ(m.instrumentTable[i][k], (*records[i])[k + 1]);
        }
        EXPECT_EQ(m.instrumentTable[0][29], 0x55);
        EXPECT_EQ(m.instrumentTable[1][29], 0x66);
        EXPECT_EQ(m.instrumentTable[2][29], 0xEE);  // the last slot's final byte is not written
        EXPECT_EQ(m.instrumentTable[3][0], 0xEF);
    });
}

TEST(ParseBank, ALaterIndexWithLowByteZeroEndsTheList) {
    const Bytes bank = makeBank({{"A", 0}, {"B", 1}, {"C", 2}, {"D", 0x300}, {"E", 4}},
                                {Record{}, Record{}, Record{}, Record{}, Record{}});
    TempDir dir;
    ProgramHarness h;
    setUp(h, bank, dir);
    h.run([&](vpc::Machine&) {
        auto& m = show::ds().music;
        music::parseBank();
        EXPECT_EQ(m.instrumentCount, 3);
        EXPECT_EQ(m.bankNameTable[3].name[0], 0);
        // Only the index byte of "D" was consumed; the copy starts one byte after it.
        EXPECT_EQ(m.instrumentTable[0][0], 3);  // "D"'s index high byte
        EXPECT_EQ(m.instrumentTable[0][1], 1);  // its in-use flag
        EXPECT_EQ(m.instrumentTable[0][2], 'D');
    });
}

TEST(ParseBank, StopsAtTheSlotsTheTablesHold) {
    // A stored bank block with 500 names: only 480 have slots.
    std::vector<NameRecord> names;
    std::vector<Record> records;
    for (int i = 0; i < 500; ++i) {
        names.push_back({"N" + std::to_string(i), uint16_t(i % 255 + 1)});
        records.push_back(Record{});
    }
    const Bytes bank = makeBank(names, records);
    ASSERT_LE(bank.size(), 65536u);
    TempDir dir;
    ProgramHarness h;
    h.pack.blocks[assets::blockBank] = bank;
    h.pack.blocks[assets::blockSong] = fixtures::makeSong(0, {}).bytes;
    h.config.dosDirectory = dir.path();
    h.run([&](vpc::Machine&) {
        auto& m = show::ds().music;
        std::memset(m.instrumentTable, 0x77, sizeof m.instrumentTable);
        music::parseBank();
        EXPECT_EQ(m.instrumentCount, 480);
        EXPECT_EQ(m.bankNameTable[479].name[0], 'N');
        EXPECT_EQ(m.bankNameTable[480].name[0], 0);
        EXPECT_EQ(m.instrumentTable[479][28], 0);
        EXPECT_EQ(m.instrumentTable[479][29], 0x77);
        for (uint16_t base : m.instrumentEventBase) EXPECT_EQ(base, 0);
    });
}

// The name comparison: one song event's 9 name bytes against the bank's names.
TEST(FindInstrument, NameMatchRules) {
    struct Case {
        const char* what;
        std::string songName;  // 9 bytes at most; shorter is NUL-filled
        std::vector<NameRecord> bank;
        int match;  // entry that matches, -1 for none
    };
    const std::string nine = "ABCDEFGHI";
    const Case cases[] = {
        {"letter case", "piano1", {{"ORGAN", 0}, {"PIANO1", 1}}, 1},
        {"case on both sides", "PiAnO1", {{"pIaNo1", 0}}, 0},
        {"bytes behind the NUL", std::string("AB\0xy", 5), {{std::string("AB\0QQ", 5), 0}}, 0},
        {"no NUL: all nine bytes", nine, {{"ABCDEFGH", 0}, {nine, 1}}, 1},
        {"no NUL against a shorter name", nine, {{"ABCDEFGH", 0}}, -1},
        {"shorter against a name without NUL", "ABCDEFGH", {{nine, 0}}, -1},
        {"first of two equal names", "drum", {{"DRUM", 4}, {"DRUM", 2}}, 0},
        {"only a to z are letters", "{`", {{"[@", 0}}, -1},
        {"the empty name", "", {{"X", 0}, {"", 1}}, 1},
        {"a prefix is not a match", "PIANO", {{"PIANO1", 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<NameRecord>& names = c.bank;
        const auto song = fixtures::makeSong(0, {fixtures::instrumentsOnly({{0, c.songName}})});
        TempDir dir;
        ProgramHarness h;
        setUp(h, makeBank(names, std::vector<Record>(8)), dir);
        h.pack.blocks[assets::blockSong] = song.bytes;
        h.run([&](vpc::Machine&) {
            music::parseBank();
            music::loadSong();
            const uint16_t field = uint16_t(song.voices[0].firstInstrument + 2);
            const bool found = music::findInstrument(field);
            EXPECT_EQ(found, c.match >= 0);
            const Bytes after = [&] {
                Bytes b(9);
                for (uint16_t i = 0; i < 9; ++i) {
                    b[i] = pc::peekb(show::blockPtr(assets::blockSong, uint16_t(field + i)));
                }
                return b;
            }();
            Bytes upper(9, 0);
            for (size_t i = 0; i < c.songName.size(); ++i) {
                const char ch = c.songName[i];
                upper[i] = uint8_t(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
            }
            if (c.match >= 0) {
                const uint16_t ref = music::slotReference(uint8_t(names[size_t(c.match)].index));
                EXPECT_EQ(after[0] | after[1] << 8, ref);
                EXPECT_EQ(Bytes(after.begin() + 2, after.end()),
                          Bytes(upper.begin() + 2, upper.end()));
            } else {
                EXPECT_EQ(after, upper);
            }
            // Every entry compared is upper-cased in place; those after the match are not.
            const auto& m = show::ds().music;
            const size_t searched = c.match >= 0 ? size_t(c.match) + 1 : names.size();
            for (size_t e = 0; e < names.size(); ++e) {
                for (size_t i = 0; i < names[e].name.size(); ++i) {
                    const char ch = names[e].name[i];
                    const char want = e < searched && ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch;
                    EXPECT_EQ(char(m.bankNameTable[e].name[i]), want) << "entry " << e;
                }
            }
        });
    }
}

TEST(ResolveInstrumentNames, EveryVoicesEventsGetTheirSlotsAndUnknownNamesStay) {
    // "piano1" against a bank whose "PIANO1" record index is 95.
    std::vector<NameRecord> names;
    for (int i = 0; i < 100; ++i) names.push_back({"I" + std::to_string(i), uint16_t(i)});
    names[0] = {"BASS", 0};
    names[95] = {"PIANO1", 95};
    const Bytes bank = makeBank(names, std::vector<Record>(100));
    using fixtures::instrumentsOnly;
    using fixtures::Track;
    const auto song = fixtures::makeSong(0, {instrumentsOnly({{0, "piano1"}, {8, "bass"}}), Track{},
                                             instrumentsOnly({{3, "nothere"}, {4, "I7"}})});
    TempDir dir;
    ProgramHarness h;
    setUp(h, bank, dir);
    h.pack.blocks[assets::blockSong] = song.bytes;
    h.run([&](vpc::Machine&) {
        music::parseBank();
        music::loadSong();
        music::resolveInstrumentNames();
        auto ref = [&](int voice, int k) {
            const uint16_t pos =
                uint16_t(song.voices[size_t(voice - 1)].firstInstrument + 14 * k + 2);
            return pc::peekw(show::blockPtr(assets::blockSong, pos));
        };
        EXPECT_EQ(ref(1, 0), music::slotReference(95));
        EXPECT_EQ(ref(1, 1), music::slotReference(0));
        EXPECT_EQ(ref(3, 1), music::slotReference(7));
        EXPECT_EQ(ref(3, 0), 'N' | 'O' << 8);  // upper-cased, unresolved
        EXPECT_TRUE(music::instrumentEventResolved(1, 0));
        EXPECT_TRUE(music::instrumentEventResolved(1, 1));
        EXPECT_FALSE(music::instrumentEventResolved(3, 0));
        EXPECT_TRUE(music::instrumentEventResolved(3, 1));
        EXPECT_FALSE(music::instrumentEventResolved(3, 2));  // beyond the voice's events
        EXPECT_FALSE(music::instrumentEventResolved(2, 0));
    });
}

}  // namespace
