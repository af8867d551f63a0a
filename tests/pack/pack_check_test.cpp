/*
 * Takes a pack that passes checkPack, breaks one thing in it and checks that the problem names the
 * right item and rule. Wrong pictures and clips are appended to the end of a block and the
 * layout's offset is pointed at them, so the data already there keeps its place. The expected item
 * strings are part of what is tested, including whether an entry is counted from 0 or from 1. Two
 * further tests cover clip blocks that must be accepted and the exact text of a message.
 */
#include "pack/pack_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/pack_fixture.h"

namespace pack {
namespace {

using namespace assets;

// The other tests start from this pack, so if it fails here their results say little: a refusal
// there could come from the fixture and not from the change.
TEST(PackCheck, TheFixturePackPasses) {
    const ShowPack p = testpack::validPack();
    auto problem = checkPack(p);
    EXPECT_FALSE(problem) << problem->message();
}

// Puts `bytes` at the end of `block` and returns their offset.
uint16_t appendTo(std::vector<uint8_t>& block, const std::vector<uint8_t>& bytes) {
    // The size before the insert is the offset of the new data. Layout offsets are 16 bits wide,
    // so the block must be shorter than 65,536 bytes at this point or the cast would wrap.
    const auto at = static_cast<uint16_t>(block.size());
    block.insert(block.end(), bytes.begin(), bytes.end());
    return at;
}

// A row of one colour up to 160 wide is stored as one run of three bytes, after two bytes at the
// start of the picture. The cases that damage a chosen row count on this.
std::vector<uint8_t> encoded(int w, int h) {
    return encodeRleImage(testpack::solidPicture(w, h, 40));
}

// Replaces clip 2 by `clip`, appended to blockVoices.
void setClip2(ShowPack& p, const std::vector<uint8_t>& clip) {
    // Clips are numbered from 1 in the messages and from 0 in the array, so index 1 is voiceClip2.
    // The former clip stays in the block with no offset leading to it.
    p.stored.layout.clips[1] = appendTo(p.blocks[blockVoices], clip);
}

// The result is 36 bytes, and the cases below change it by position. The header is bytes 0 to 25,
// the block type is at 26, its length starts at 27, the pack byte is at 31, the three samples are
// at 32 to 34, and the terminator is last. The length is 5: two bytes ahead of the samples plus
// the three samples.
std::vector<uint8_t> goodClip() {
    return testpack::voiceFile({128, 129, 130}, 200);
}

TEST(PackCheck, EveryRuleIsEnforced) {
    struct Case {
        const char* name;
        std::function<void(ShowPack&)> change;
        const char* item;
        const char* words;
    };
    // Each change should break a single rule, because checkPack reports one problem and an earlier
    // one would hide the rule under test. That is why the other dimension of a wrong picture is
    // often kept right.
    const Case cases[] = {
        {"block over 64 KiB", [](ShowPack& p) { p.blocks[blockWalker].resize(65537); },
         "blockWalker", "65537 bytes"},
        {"palette component over 63", [](ShowPack& p) { p.stored.masterPalette[3 * 7 + 2] = 64; },
         "masterPalette entry 7", "component 2 is 64"},
        {"anim frame in the talker block",
         [](ShowPack& p) { p.stored.layout.anim[5].block = blockTalker; }, "anim frame 5",
         "block id 4"},
        {"anim reserved byte", [](ShowPack& p) { p.stored.layout.anim[26].reserved = 1; },
         "anim frame 26", "reserved"},
        {"backdrop half of the wrong width",
         [](ShowPack& p) {
             // Index 1 is the right half. The height is correct and the width one column short, so
             // the refusal can only be about the width.
             p.stored.layout.backdrop[1] = appendTo(p.blocks[blockBackdrop], encoded(159, 200));
         },
         "blockBackdrop backdrop right", "159 x 200; its slot needs 160 x 200"},
        {"talker of the wrong height",
         [](ShowPack& p) {
             p.stored.layout.talker[9] = appendTo(p.blocks[blockTalker], encoded(140, 199));
         },
         "blockTalker talker 9", "200 rows high"},
        {"sprite of the wrong height",
         [](ShowPack& p) {
             p.stored.layout.sprites[4].right = appendTo(p.blocks[blockSprites], encoded(160, 10));
         },
         "blockSprites sprite 4 right", "160 x 200"},
        {"strip picture too wide",
         [](ShowPack& p) {
             // The message counts strip pictures from 1, so index 2 is reported as "strip B 3";
             // the talkers and sprites above are counted from 0.
             p.stored.layout.stripB[2] = appendTo(p.blocks[blockClosing], encoded(223, 200));
         },
         "blockClosing strip B 3", "223 x 200"},
        {"closing base too short",
         [](ShowPack& p) {
             p.stored.layout.closingBase = appendTo(p.blocks[blockClosing], encoded(223, 100));
         },
         "blockClosing closing base", "200 rows high"},
        {"anim half malformed",
         [](ShowPack& p) {
             auto pic = encoded(160, 200);
             // Rows 0 to 49 take 150 bytes after the first two, so row 50 begins at byte 152 with
             // its run code.
             pic[2 + 3 * 50] = 7;  // run code of row 50
             // The picture must go into the block that anim frame 20 already names. Only its
             // offset is changed here, and in another block that offset would point at unrelated
             // bytes.
             p.stored.layout.anim[20].left = appendTo(p.blocks[blockFramesB], pic);
         },
         "blockFramesB anim 20 left", "run code 7"},
        {"walker offset past its block",
         [](ShowPack& p) {
             // An offset equal to the block's size is the smallest one that is out of range.
             p.stored.layout.walker[3].offset = static_cast<uint16_t>(p.blocks[blockWalker].size());
         },
         "blockWalker walker 3", "outside the block"},
        {"walker picture cut by the block's end",
         [](ShowPack& p) { p.blocks[blockWalker].resize(p.blocks[blockWalker].size() - 1); },
         "blockWalker walker 3", "ends early"},
        {"clip signature",
         [](ShowPack& p) {
             auto c = goodClip();
             // One letter in lower case is enough for a refusal, so the signature is compared
             // exactly.
             c[0] = 'c';
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "Creative Voice File"},
        {"clip header size",
         [](ShowPack& p) {
             auto c = goodClip();
             c[20] = 27;
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "header size is 27"},
        {"clip version",
         [](ShowPack& p) {
             auto c = goodClip();
             // The version is at byte 22 and the check word derived from it at byte 24. Changing
             // either alone breaks their agreement, so this case and the next expect the same
             // words.
             c[22] = 0x14;
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "check word does not match the version"},
        {"clip check word",
         [](ShowPack& p) {
             auto c = goodClip();
             c[24] = 0x28;
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "check word does not match the version"},
        {"clip header cut",
         [](ShowPack& p) {
             auto c = goodClip();
             // The header takes 26 bytes, so 25 is the longest clip that cannot hold one.
             c.resize(25);
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "header does not fit"},
        {"clip block longer than the block",
         [](ShowPack& p) {
             auto c = goodClip();
             c[27] = 200;  // length 200 where 5 bytes follow
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "runs past the end"},
        {"clip without terminator",
         [](ShowPack& p) {
             auto c = goodClip();
             c.pop_back();
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "without a terminator"},
        {"clip of 16-bit samples",
         [](ShowPack& p) {
             auto c = goodClip();
             c[31] = 4;
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "pack byte 4"},
        {"clip without samples", [](ShowPack& p) { setClip2(p, testpack::voiceFile({}, 200)); },
         "blockVoices voiceClip2", "no samples"},
        {"clip that starts with silence",
         [](ShowPack& p) {
             auto c = goodClip();
             // Only the type byte changes, so the block keeps its length of 5 and still ends at
             // the terminator; what is refused is silence as the first block.
             c[26] = 3;
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "silence block"},
        {"clip with a repeat loop",
         [](ShowPack& p) {
             auto c = goodClip();
             c.pop_back();
             // Type 6 with a length of 2 and a count of 0xFFFF, which stands for repeating without
             // end. The final 0 puts back the terminator removed above, so the clip is whole apart
             // from the loop.
             const uint8_t loop[] = {6, 2, 0, 0, 0xFF, 0xFF, 0};
             c.insert(c.end(), loop, loop + sizeof loop);
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "endless repeat"},
        {"clip with an unknown block",
         [](ShowPack& p) {
             auto c = goodClip();
             c.pop_back();
             // A block of type 12 with length 0, then a terminator. The block is well formed,
             // which leaves its type as the reason for the refusal.
             const uint8_t odd[] = {12, 0, 0, 0, 0};
             c.insert(c.end(), odd, odd + sizeof odd);
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "unknown block type 12"},
        {"clip with only a terminator",
         [](ShowPack& p) {
             auto c = goodClip();
             // Cutting at 26 leaves the bare header; the 0 added next is a terminator where the
             // first block would be.
             c.resize(26);
             c.push_back(0);
             setClip2(p, c);
         },
         "blockVoices voiceClip2", "no samples"},
        {"sprite path far off the screen",
         [](ShowPack& p) { p.stored.layout.spritePath[29].y = 1025; }, "spritePath step 30",
         "(-48, 1025) lies outside"},
        {"walker row far off the screen",
         [](ShowPack& p) { p.stored.layout.walker[1].row = -1025; }, "walker pose 1", "row -1025"},
        {"bank block shorter than 8,096 bytes",
         [](ShowPack& p) { p.blocks[blockBank].resize(8000); }, "blockBank", "exactly 8,096"},
    };
    for (const Case& c : cases) {
        // Every case starts from a new pack, so damage does not carry over from one case to the
        // next.
        ShowPack p = testpack::validPack();
        c.change(p);
        SCOPED_TRACE(c.name);
        auto problem = checkPack(p);
        EXPECT_TRUE(problem);
        // Going on to the next case avoids reading an empty result and still lets the remaining
        // cases run, which an ASSERT would not.
        if (!problem) continue;
        EXPECT_EQ(problem->item, c.item) << problem->message();
        EXPECT_NE(problem->rule.find(c.words), std::string::npos) << problem->message();
    }
}

TEST(PackCheck, ClipsMayCarryTheHarmlessBlockTypes) {
    ShowPack p = testpack::validPack();
    auto c = goodClip();
    c.pop_back();
    // Each line is a type, a three-byte length with the low byte first, and that many bytes of
    // content; the text block's 3 covers 'h', 'i' and the closing 0. Silence is accepted here
    // because sound data comes before it.
    const uint8_t extra[] = {2, 2, 0, 0, 130, 131,       // continuation
                             3, 3, 0, 0, 10,  0,   200,  // silence
                             4, 2, 0, 0, 1,   0,         // marker
                             5, 3, 0, 0, 'h', 'i', 0,    // text
                             0};
    c.insert(c.end(), extra, extra + sizeof extra);
    setClip2(p, c);
    auto problem = checkPack(p);
    EXPECT_FALSE(problem) << problem->message();
}

TEST(PackCheck, MessagesNameTheItemTheOffsetAndTheRule) {
    ShowPack p = testpack::validPack();
    auto pic = encoded(160, 200);
    // Row 0 starts at byte 2 with its run code, and byte 3 is the count of that run.
    pic[3] = 0;  // count 0 in row 0
    p.stored.layout.sprites[0].left = appendTo(p.blocks[blockSprites], pic);
    auto problem = checkPack(p);
    ASSERT_TRUE(problem);
    char expected_offset[16];
    // The reported offset counts from the start of the block and not of the picture, and it points
    // at the bad count byte itself: the picture's offset plus 3.
    std::snprintf(expected_offset, sizeof expected_offset, "0x%04X",
                  p.stored.layout.sprites[0].left + 3);
    EXPECT_EQ(problem->message(), "blockSprites sprite 0 left at offset " +
                                      std::string(expected_offset) + ": row 0: a run of count 0");
}

}  // namespace
}  // namespace pack
