#include "pack/picture_slots.h"

namespace pack {

uint16_t& slotOffset(assets::ShowLayout& l, const formats::SlotRef& slot) {
    using formats::SlotGroup;
    const int e = slot.entry;
    switch (slot.group->group) {
        case SlotGroup::backdrop:
            return l.backdrop[slot.half];
        case SlotGroup::talker:
            return l.talker[e];
        case SlotGroup::walker:
            return l.walker[e].offset;
        case SlotGroup::sprite:
            return slot.half ? l.sprites[e].right : l.sprites[e].left;
        case SlotGroup::closingBase:
            return l.closingBase;
        case SlotGroup::stripA:
            return l.stripA[e];
        case SlotGroup::stripB:
            return l.stripB[e];
        case SlotGroup::anim:
            return slot.half ? l.anim[e].right : l.anim[e].left;
    }
    return l.closingBase;  // not reached: every group is named above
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
