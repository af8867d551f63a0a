/*
 * Pins down which instrument banks are accepted and how their names are read. Each table row
 * alters one valid three-instrument bank and states the offset and wording of the refusal, if
 * there is one. Plain tests then cover the smallest and largest bank, the message text, the end of
 * the name walk and name matching. The layout behind the numbers is a 28-byte header, 12-byte
 * names, then 30-byte records; after the first name, an index with a low byte of 0 ends the list.
 */
#include "pack/bank_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "pack/bank_reader.h"
#include "pack/instrument_name.h"
#include "support/music_fixtures.h"

namespace {

using fixtures::makeBank;
using fixtures::patch16;

std::vector<uint8_t> threeInstruments() {
    return makeBank({{"PIANO1", 0}, {"BASS1", 0}, {"SNARE1", 7}});
}

struct BankCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    std::optional<uint32_t> offset;  // nullopt: accepted
    const char* words = "";          // part of the refusal's rule
};

// The rows run as Layouts/BankCheck, so the plain TEST(BankCheck, ...) cases below form a suite of
// their own and do not clash with this fixture.
class BankCheck : public testing::TestWithParam<BankCase> {};

TEST_P(BankCheck, AcceptsOrRefusesAtTheRightPlace) {
    const BankCase& c = GetParam();
    std::vector<uint8_t> bank = threeInstruments();
    c.change(bank);
    const auto problem = pack::checkBank(bank);
    if (!c.offset) {
        // The message is streamed only when the expectation fails, which is when problem holds a
        // value, so an accepted bank never gets dereferenced.
        EXPECT_FALSE(problem) << problem->message();
        return;
    }
    ASSERT_TRUE(problem) << c.what;
    EXPECT_EQ(problem->offset, *c.offset) << problem->message();
    EXPECT_NE(problem->rule.find(c.words), std::string::npos) << problem->message();
    EXPECT_EQ(problem->item, "blockBank");
}

// Three instruments: names at 28, 40, 52; records at 64, 94, 124; end at 154.
INSTANTIATE_TEST_SUITE_P(
    Layouts, BankCheck,
    testing::Values(
        BankCase{"as built", [](auto&) {}, std::nullopt},
        BankCase{"padded to 8,096 bytes", [](auto& b) { b.resize(8096, 0); }, std::nullopt},
        BankCase{"bytes after the last record are never read",
                 [](auto& b) {
                     b.insert(b.end(), {0x01, 0x02, 0xFF, 0x41});
                 },
                 std::nullopt},
        BankCase{"a byte too long", [](auto& b) { b.resize(8097, 0); }, 8096u, "8,096"},
        BankCase{"header cut short", [](auto& b) { b.resize(20); }, 20u, "header"},
        BankCase{"name list elsewhere", [](auto& b) { b[12] = 30; }, 12u, "offset 28"},
        BankCase{"no records", [](auto& b) { patch16(b, 10, 0); }, 10u, "no name"},
        BankCase{"records not right after names", [](auto& b) { b[16] = 66; }, 16u, "follow"},
        BankCase{"last record cut short", [](auto& b) { b.pop_back(); }, 153u, "ends before"},
        BankCase{"header counts more records than stored",
                 [](auto& b) {
                     // Four names end at 28 + 4 * 12 = 76, so the record offset moves to 76 to
                     // satisfy the rule that records follow the names. Four records then need 76 +
                     // 120 = 196 bytes, but the bank stops at 154, which is the offset reported.
                     patch16(b, 10, 4);
                     b[16] = 28 + 48;
                 },
                 154u, "ends before"},
        BankCase{"second name's index has low byte 0", [](auto& b) { patch16(b, 40, 0x100); }, 40u,
                 "low byte of 0"},
        BankCase{"third name's index is 0", [](auto& b) { patch16(b, 52, 0); }, 52u,
                 "low byte of 0"},
        BankCase{"first name may point anywhere valid", [](auto& b) { patch16(b, 28, 2); },
                 std::nullopt},
        BankCase{"first record marked percussive", [](auto& b) { b[64] = 1; }, 64u,
                 "percussive flag"},
        BankCase{"later record marked percussive is fine", [](auto& b) { b[94] = 1; },
                 std::nullopt},
        BankCase{"name points past the records", [](auto& b) { patch16(b, 40, 3); }, 40u,
                 "points to record 3"},
        BankCase{"index with a high byte", [](auto& b) { patch16(b, 40, 0x101); }, 40u,
                 "points to record 257"}),
    [](const auto& info) {
        // GoogleTest wants letters, digits and underscores in a case name, and no two alike: "no
        // records" becomes no_records.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(BankCheck, SmallestBankIsOneInstrument) {
    const auto one = makeBank({{"PIANO1", 0}});
    ASSERT_EQ(one.size(), 28u + 42u);
    EXPECT_FALSE(pack::checkBank(one));
    // The first record may be a drum by its voice number as long as its percussive flag is 0.
    auto drum = makeBank({{"BDRUM1", 6}});
    // With one name the records start at 28 + 12 = 40, and a record's first byte is its percussive
    // flag.
    drum[28 + 12] = 0;
    EXPECT_FALSE(pack::checkBank(drum));
}

TEST(BankCheck, LargestBankThatFitsIsAccepted) {
    std::vector<fixtures::BankInstrument> instruments;
    for (int i = 0; i < 192; ++i) instruments.push_back({"I" + std::to_string(i), 0});
    const auto bank = makeBank(instruments);
    // That is 8,092 bytes, four under the limit of 8,096. One more instrument makes 8,134, and the
    // refusal points at the limit, not at the bank's end.
    ASSERT_EQ(bank.size(), 28u + 42u * 192u);
    EXPECT_FALSE(pack::checkBank(bank));
    auto bigger = instruments;
    bigger.push_back({"ONEMORE", 0});
    const auto problem = pack::checkBank(makeBank(bigger));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->offset, 8096u);
}

TEST(BankCheck, MessageNamesTheOffsetAndRule) {
    auto bank = threeInstruments();
    patch16(bank, 52, 0);
    const auto problem = pack::checkBank(bank);
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message().rfind("blockBank at offset 0x0034: ", 0), 0u)
        << problem->message();
}

TEST(BankReader, StopsWhereTheShowStops) {
    auto bank = threeInstruments();
    auto walk = pack::walkBankNames(bank);
    ASSERT_EQ(walk.names.size(), 3u);
    EXPECT_TRUE(walk.endedInside);
    // The first record's flag at 64 is read as the low byte of a fourth index. It is 0, so the
    // list ends there, and listEnd is the byte after it.
    EXPECT_EQ(walk.listEnd, 65u);  // one byte into the records
    EXPECT_EQ(walk.names[1].slot, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(walk.names[1].name.data())), "BASS1");

    patch16(bank, 52, 0x200);  // third name's low byte 0: the list ends there
    walk = pack::walkBankNames(bank);
    EXPECT_EQ(walk.names.size(), 2u);
    EXPECT_EQ(walk.listEnd, 53u);

    // Nothing but non-zero bytes: the walk stops at the show's 500-entry name table.
    std::vector<uint8_t> solid(8096, 0x41);
    // Behind the header there is room for 672 whole entries, so the table of 500 fills first, at
    // 28 + 500 * 12 = 6,028.
    walk = pack::walkBankNames(solid);
    EXPECT_EQ(walk.names.size(), pack::kBankNameEntries);
    EXPECT_TRUE(walk.overflowed);
    EXPECT_FALSE(walk.endedInside);
}

struct NameCase {
    const char* song;  // 9 bytes, NULs written as \0
    const char* bank;
    bool match;
};

class NameMatch : public testing::TestWithParam<NameCase> {};

TEST_P(NameMatch, FollowsTheShowsRule) {
    const NameCase& c = GetParam();
    uint8_t a[9], b[9];
    // Copying by count keeps the NULs and the bytes behind them, so each row has to spell out all
    // nine.
    std::memcpy(a, c.song, 9);
    std::memcpy(b, c.bank, 9);
    EXPECT_EQ(pack::instrumentNamesMatch(a, b), c.match) << c.song << " / " << c.bank;
}

// The end of one name must meet the end of the other, so PIANO is not PIANO1. The characters { and
// [ differ by 0x20 just as a and A do, so case folding has to be limited to letters.
INSTANTIATE_TEST_SUITE_P(
    Rules, NameMatch,
    testing::Values(NameCase{"piano1\0\0\0", "PIANO1\0\0\0", true},
                    NameCase{"PIANO1\0\0\0", "PIANO2\0\0\0", false},
                    NameCase{"PIANO\0\0\0\0", "PIANO1\0\0\0", false},
                    NameCase{"AB\0xxxxxx", "AB\0yyyyyy", true},  // nothing after the NUL
                    NameCase{"ABCDEFGHI", "abcdefghi", true},    // all nine, no NUL
                    NameCase{"ABCDEFGHI", "ABCDEFGH\0", false},
                    NameCase{"{A\0\0\0\0\0\0\0", "[A\0\0\0\0\0\0\0", false},  // not a letter
                    NameCase{"\0\0\0\0\0\0\0\0\0", "\0ZZZZZZZZ", true}));

}  // namespace
