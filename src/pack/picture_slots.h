// Every picture a show pack's tables name, with the block it lies in and the size its slot
// needs (the table of slots is formats/picture_slots.h): what the pack check measures, and what
// the tools build, unpack and show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture_slots.h"
#include "formats/show_layout.h"

namespace pack {

struct PictureSlot {
    std::string name;  // "backdrop left", "talker 3", "anim 12 right", "strip A 2", ...
    int block = 0;     // assets::BlockId; for animation frames as the table gives it
    uint16_t offset = 0;
    int width = 0;   // the width the slot needs, 0 when any width 1-255 will do
    int height = 0;  // likewise the height
    bool coversTheScreen = false;
};

// In slot order (formats/picture_slots.h).
std::vector<PictureSlot> pictureSlots(const assets::ShowLayout& layout);

// Where the layout's tables keep the offset of `slot`.
uint16_t& slotOffset(assets::ShowLayout& layout, const formats::SlotRef& slot);
uint16_t slotOffset(const assets::ShowLayout& layout, const formats::SlotRef& slot);

// "talker 3", "anim 12 right".
std::string slotName(const formats::SlotRef& slot);

}  // namespace pack
