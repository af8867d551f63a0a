#include "pack/picture_slots.h"

namespace pack {

uint16_t& slotOffset(assets::ShowLayout& l, const formats::SlotRef& slot) {
    return formats::slotEntry(l, slot,
                              [](assets::WalkerPose& pose) -> uint16_t& { return pose.offset; });
}

uint16_t slotOffset(const assets::ShowLayout& layout, const formats::SlotRef& slot) {
    return slotOffset(const_cast<assets::ShowLayout&>(layout), slot);
}

std::string slotName(const formats::SlotRef& slot) {
    char name[32];
    formats::slotName(slot, name, sizeof name);
    return name;
}

std::vector<PictureSlot> pictureSlots(const assets::ShowLayout& l) {
    std::vector<PictureSlot> slots;
    slots.reserve(formats::kPictureSlots);
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        const formats::SlotGroupInfo& g = *ref.group;
        const int block = g.block == formats::kBlockOfTheFrame ? l.anim[ref.entry].block : g.block;
        slots.push_back(PictureSlot{slotName(ref), block, slotOffset(l, ref), g.width, g.height,
                                    g.coversTheScreen});
    });
    return slots;
}

}  // namespace pack
