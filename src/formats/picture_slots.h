// Every picture a show's tables name, as groups of slots in slot order, with the block each lies
// in and the size its slot needs: what the pack check measures, what dialtone-pack builds,
// unpacks and shows on a contact sheet.
//
// Slot order: backdrop left, right; talker 0-13; walker 0-3; sprite pairs 0-5 (left, right);
// closing base; strip A 1-3; strip B 1-3; animation frames 0-26 (left, right).
//
// Freestanding: no standard library beyond the integer types, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/asset_blocks.h"

namespace formats {

enum class SlotGroup : uint8_t {
    backdrop,
    talker,
    walker,
    sprite,
    closingBase,
    stripA,
    stripB,
    anim,
};

// The block of an animation frame is the one its table entry names (blockFramesA, B or C).
inline constexpr uint8_t kBlockOfTheFrame = 0xFF;

struct SlotGroupInfo {
    SlotGroup group;
    const char* name;      // "talker", "strip A", ...
    uint8_t block;         // a BlockId, or kBlockOfTheFrame
    uint8_t entries;       // entries of the group in its table
    uint8_t halves;        // 2: each entry is a left and a right half; 1: one picture
    bool numbered;         // names carry the entry's number
    uint8_t firstNumber;   // the number of the first entry (the strips count from 1)
    uint16_t width;        // the width the slot needs; 0 when any width 1-255 will do
    uint16_t height;       // likewise the height
    bool coversTheScreen;  // drawn first over the whole screen: transparency shows old frames
};

inline constexpr SlotGroupInfo kSlotGroups[] = {
    {SlotGroup::backdrop, "backdrop", blockBackdrop, 1, 2, false, 0, kHalfWidth, kScreenHeight,
     true},
    {SlotGroup::talker, "talker", blockTalker, kTalkerFrames, 1, true, 0, 0, kScreenHeight, false},
    {SlotGroup::walker, "walker", blockWalker, kWalkerPoses, 1, true, 0, 0, 0, false},
    {SlotGroup::sprite, "sprite", blockSprites, kSpritePairs, 2, true, 0, kHalfWidth, kScreenHeight,
     false},
    {SlotGroup::closingBase, "closing base", blockClosing, 1, 1, false, 0, 0, kScreenHeight, false},
    {SlotGroup::stripA, "strip A", blockClosing, kStripPictures, 1, true, 1, kHalfWidth,
     kScreenHeight, false},
    {SlotGroup::stripB, "strip B", blockClosing, kStripPictures, 1, true, 1, kHalfWidth,
     kScreenHeight, false},
    {SlotGroup::anim, "anim", kBlockOfTheFrame, kAnimFrames, 2, true, 0, kHalfWidth, kScreenHeight,
     true},
};

// One picture slot: its group, the entry in the group's table and the half (0 left or the only
// picture, 1 right).
struct SlotRef {
    const SlotGroupInfo* group;
    uint8_t entry;
    uint8_t half;
};

inline constexpr int kPictureSlots = [] {
    int n = 0;
    for (const SlotGroupInfo& g : kSlotGroups) n += g.entries * g.halves;
    return n;
}();

// Calls `visit(SlotRef)` for every slot in slot order.
template <typename Visit>
constexpr void forEachPictureSlot(Visit&& visit) {
    for (const SlotGroupInfo& g : kSlotGroups) {
        for (uint8_t e = 0; e < g.entries; ++e) {
            for (uint8_t h = 0; h < g.halves; ++h) visit(SlotRef{&g, e, h});
        }
    }
}

// The slot's name ("backdrop left", "talker 3", "strip A 2", "anim 12 right") into `out` of
// `size` bytes, NUL-terminated and cut to fit; returns its length.
inline size_t slotName(const SlotRef& slot, char* out, size_t size) {
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n] = c;
        ++n;
    };
    for (const char* p = slot.group->name; *p; ++p) put(*p);
    if (slot.group->numbered) {
        const unsigned number = unsigned(slot.entry) + slot.group->firstNumber;
        put(' ');
        if (number >= 10) put(char('0' + number / 10));
        put(char('0' + number % 10));
    }
    if (slot.group->halves == 2) {
        for (const char* p = slot.half ? " right" : " left"; *p; ++p) put(*p);
    }
    if (size > 0) out[n < size ? n : size - 1] = 0;
    return n;
}

// The entry for `slot` in anything laid out as the show's picture tables are (the stored layout,
// a manifest of source files): members backdrop[2], talker[], walker[], sprites[] and anim[]
// (each with left and right), closingBase, stripA[] and stripB[]. A walker entry carries more
// than its picture, so `walkerPicture(walker[e])` picks the picture's member.
template <typename Tables, typename WalkerPicture>
constexpr auto& slotEntry(Tables& t, const SlotRef& slot, WalkerPicture walkerPicture) {
    const int e = slot.entry;
    switch (slot.group->group) {
        case SlotGroup::backdrop:
            return t.backdrop[slot.half];
        case SlotGroup::talker:
            return t.talker[e];
        case SlotGroup::walker:
            return walkerPicture(t.walker[e]);
        case SlotGroup::sprite:
            return slot.half ? t.sprites[e].right : t.sprites[e].left;
        case SlotGroup::closingBase:
            break;
        case SlotGroup::stripA:
            return t.stripA[e];
        case SlotGroup::stripB:
            return t.stripB[e];
        case SlotGroup::anim:
            return slot.half ? t.anim[e].right : t.anim[e].left;
    }
    return t.closingBase;
}

}  // namespace formats
