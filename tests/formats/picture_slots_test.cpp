// The one table of picture slots: its order, names, blocks and sizes, and that the pack's view of
// a layout reaches every table entry exactly once.
#include "formats/picture_slots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pack/picture_slots.h"

namespace {

TEST(PictureSlots, OrderNamesBlocksAndSizes) {
    struct Row {
        int index;
        const char* name;
        int block;
        int width, height;
        bool covers;
    };
    // Slot order: backdrop 0-1, talker 2-15, walker 16-19, sprites 20-31, closing base 32,
    // strip A 33-35, strip B 36-38, animation 39-92.
    const Row rows[] = {
        {0, "backdrop left", formats::blockBackdrop, 160, 200, true},
        {1, "backdrop right", formats::blockBackdrop, 160, 200, true},
        {15, "talker 13", formats::blockTalker, 0, 200, false},
        {19, "walker 3", formats::blockWalker, 0, 0, false},
        {21, "sprite 0 right", formats::blockSprites, 160, 200, false},
        {32, "closing base", formats::blockClosing, 0, 200, false},
        {33, "strip A 1", formats::blockClosing, 160, 200, false},
        {38, "strip B 3", formats::blockClosing, 160, 200, false},
        {39, "anim 0 left", formats::blockFramesB, 160, 200, true},
        {92, "anim 26 right", formats::blockFramesB, 160, 200, true},
    };
    assets::ShowLayout layout{};
    for (auto& frame : layout.anim) frame.block = formats::blockFramesB;
    const std::vector<pack::PictureSlot> slots = pack::pictureSlots(layout);
    ASSERT_EQ(slots.size(), size_t(formats::kPictureSlots));
    EXPECT_EQ(formats::kPictureSlots, 93);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const pack::PictureSlot& s = slots[r.index];
        EXPECT_EQ(s.name, r.name);
        EXPECT_EQ(s.block, r.block);
        EXPECT_EQ(s.width, r.width);
        EXPECT_EQ(s.height, r.height);
        EXPECT_EQ(s.coversTheScreen, r.covers);
    }
}

TEST(PictureSlots, EverySlotHasATableEntryOfItsOwnAndANameThatFits) {
    assets::ShowLayout layout{};
    std::set<const uint16_t*> entries;
    std::set<std::string> names;
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        entries.insert(&pack::slotOffset(layout, ref));
        names.insert(pack::slotName(ref));
        char tiny[6];
        EXPECT_EQ(formats::slotName(ref, tiny, sizeof tiny), pack::slotName(ref).size());
        EXPECT_EQ(std::string(tiny), pack::slotName(ref).substr(0, 5));
    });
    EXPECT_EQ(entries.size(), size_t(formats::kPictureSlots));
    EXPECT_EQ(names.size(), size_t(formats::kPictureSlots));
}

}  // namespace
