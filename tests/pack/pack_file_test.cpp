/*
 * Writes packs to bytes with writePack, reads them back with readPack and checks that nothing is
 * lost or wrongly accepted. readPack returns a problem or nothing, so a false result means
 * success. Damage is done to the bytes by fixed position: the header takes 56 bytes, with the
 * version at 8 and the block sizes from 12 on. What follows the header depends on the version, as
 * credits add two length bytes there.
 */
#include "pack/pack_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/pack_fixture.h"

namespace pack {
namespace {

// The stored tables are compared as raw bytes, padding included. Author and group are not compared
// here; the credits test checks them itself.
bool samePack(const ShowPack& a, const ShowPack& b) {
    return a.title == b.title && a.blocks == b.blocks &&
           std::memcmp(&a.stored, &b.stored, sizeof a.stored) == 0;
}

TEST(PackFile, WritesAndReadsBackEveryField) {
    const ShowPack original = testpack::validPack();
    const std::vector<uint8_t> bytes = writePack(original);
    ShowPack back;
    ASSERT_FALSE(readPack(bytes, back));
    EXPECT_TRUE(samePack(original, back));
    // Spot checks of the layout: magic, version, and a table entry at its documented place.
    EXPECT_EQ(std::memcmp(bytes.data(), "DTPACK\x1A\x0A", 8), 0);
    // The version is two bytes, low byte first. The shift binds tighter than the |, so no brackets
    // are needed.
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 1);
    size_t blocks = 0;
    for (const auto& b : original.blocks) blocks += b.size();
    // Adds up what comes before the layout tables, which are the last 254 bytes of the file. Both
    // spot checks below count from this position.
    const size_t tables = 56 + original.title.size() + blocks + 768 + 4000 + 120;
    ASSERT_EQ(bytes.size(), tables + 254);
    EXPECT_EQ(bytes[tables + 4] | bytes[tables + 5] << 8, original.stored.layout.talker[0]);
    // The clip offsets are the last six bytes, two bytes each, so clips[1] starts two bytes in.
    const size_t clips = tables + 254 - 6;
    EXPECT_EQ(bytes[clips + 2] | bytes[clips + 3] << 8, original.stored.layout.clips[1]);
}

TEST(PackFile, EveryTruncationIsRefused) {
    const std::vector<uint8_t> bytes = writePack(testpack::validPack());
    ShowPack out;
    out.title = "untouched";
    // Each length is tried up to 200, which covers the whole header; after that a step of 97 keeps
    // the test short. The step can miss the length one byte below the full size, so that one is
    // tried separately at the end.
    for (size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 97)) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        auto problem = readPack(cut, out);
        EXPECT_TRUE(problem) << n;
        // A refused read must leave the caller's pack alone, so the title set before the loop has
        // to survive each attempt.
        EXPECT_EQ(out.title, "untouched") << n;
    }
    std::vector<uint8_t> last(bytes.begin(), bytes.end() - 1);
    EXPECT_TRUE(readPack(last, out));
}

TEST(PackFile, CreditsMakeAVersion2PackAndReadBack) {
    struct Case {
        const char* author;
        const char* group;
        uint8_t version;
    };
    // Either credit alone is enough for version 2. The accented name is split in two literals
    // because a hex escape takes in each hex digit that follows, and the "e" would become part of
    // it.
    const Case cases[] = {{"", "", 1},
                          {"Dee", "", 2},
                          {"", "The Night Owl", 2},
                          {"D\xc3\xa9"
                           "e",
                           "X", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.author) + "/" + c.group);
        ShowPack pack = testpack::validPack();
        pack.author = c.author;
        pack.group = c.group;
        const std::vector<uint8_t> bytes = writePack(pack);
        EXPECT_EQ(bytes[8], c.version);
        ShowPack back;
        ASSERT_FALSE(readPack(bytes, back));
        EXPECT_EQ(back.title, pack.title);
        EXPECT_EQ(back.author, c.author);
        EXPECT_EQ(back.group, c.group);
        EXPECT_EQ(back.blocks, pack.blocks);
        // Writing the pack that was read gives the same bytes again, so one set of contents has
        // one form in the file.
        EXPECT_EQ(writePack(back), bytes);
        if (c.version == 2) {  // both lengths 0: that pack is version 1
            std::vector<uint8_t> none = bytes;
            // Bytes 56 and 57 hold the lengths of the author and the group in a version 2 pack.
            none[56] = none[57] = 0;
            ShowPack refused;
            const auto problem = readPack(none, refused);
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->rule.find("without an author or a group"), std::string::npos);
        }
        // Cut anywhere, it is refused.
        for (size_t keep : {size_t(57), size_t(58), bytes.size() - 1}) {
            // In a version 2 pack, 57 cuts between the two credit lengths and 58 just after them;
            // the last value drops a single byte.
            ShowPack cut;
            EXPECT_TRUE(readPack(std::span(bytes).first(keep), cut)) << keep;
        }
    }
}

TEST(PackFile, RefusesBrokenStructure) {
    const std::vector<uint8_t> good = writePack(testpack::validPack());
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        const char* words;
    };
    // Byte 11 is the high half of the title's length. Block 4's size starts at 12 + 4 * 4 = 28: a
    // 1 in its third byte adds 65,536 and breaks the limit, while 0xF0 in its second gives at
    // least 61,440, which is within the limit but more than the file holds.
    const Case cases[] = {
        {"magic", 0, 'X', "magic"},
        {"magic end", 7, 0x0D, "magic"},
        {"version", 8, 3, "version 3"},
        {"title length", 11, 1, "title of"},
        {"block over 64 KiB", 12 + 4 * 4 + 2, 1, "more than the 65,536"},
        {"block size grown", 12 + 4 * 4 + 1, 0xF0, "truncated"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        bytes[c.at] = c.value;
        ShowPack out;
        SCOPED_TRACE(c.name);
        auto problem = readPack(bytes, out);
        EXPECT_TRUE(problem);
        if (!problem) continue;
        EXPECT_NE(problem->rule.find(c.words), std::string::npos) << problem->message();
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    ShowPack out;
    auto problem = readPack(longer, out);
    ASSERT_TRUE(problem);
    // The reported offset is the first byte after the complete pack.
    EXPECT_EQ(problem->offset, good.size());
    EXPECT_NE(problem->rule.find("1 bytes follow"), std::string::npos) << problem->message();
}

TEST(PackFile, GarbageNeverReadsOutOfBounds) {
    // Random bytes behind a valid header prefix, and random flips of a good file: each either
    // reads or is refused, without touching memory outside the input (checked under ASan).
    const std::vector<uint8_t> good = writePack(testpack::validPack());
    // The fixed seed gives the same 300 inputs on each run, so a failure can be repeated.
    std::mt19937 random(7);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        // Changes stay within the 56 header bytes, where the sizes that steer the reading are.
        for (int f = 0; f < flips; ++f) bytes[random() % 56] = static_cast<uint8_t>(random());
        // The new length lies between 0 and the full size, both possible. Nearly all trials are
        // therefore cut short, which is why more than 250 refusals are expected.
        bytes.resize(random() % (bytes.size() + 1));
        ShowPack out;
        if (readPack(std::span<const uint8_t>(bytes.data(), bytes.size()), out)) ++refused;
    }
    EXPECT_GT(refused, 250);
}

TEST(PackFile, EmptyBlocksAndAnEmptyTitleReadBack) {
    // Found by fuzzing: copying nothing into an empty block must not pass a null pointer on.
    ShowPack p = testpack::validPack();
    // Zero lengths leave nothing to store for the title and these two blocks, and what comes after
    // them must still be found at the right place.
    p.title.clear();
    p.blocks[assets::blockFramesC].clear();
    p.blocks[assets::blockSong].clear();
    ShowPack back;
    ASSERT_FALSE(readPack(writePack(p), back));
    EXPECT_TRUE(samePack(p, back));
}

TEST(PackFile, LongTitlesAreCutTo255Bytes) {
    ShowPack p = testpack::validPack();
    p.title = std::string(300, 'n');
    ShowPack back;
    ASSERT_FALSE(readPack(writePack(p), back));
    // The cut happens on writing and is not an error: 300 bytes go in and the first 255 come back.
    EXPECT_EQ(back.title, std::string(255, 'n'));
}

}  // namespace
}  // namespace pack
