// Every picture a show pack's tables name, with the block it lies in and the size its slot
// needs: what the pack check measures, and what the tools unpack and show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/show_layout.h"

namespace pack {

struct PictureSlot {
    std::string name;  // "backdrop left", "talker 3", "anim 12 right", "strip A 2", ...
    int block = 0;     // assets::BlockId; for animation frames as the table gives it
    uint16_t offset = 0;
    int width = 0;   // the width the slot needs, 0 when any width 1-255 will do
    int height = 0;  // likewise the height
};

// In slot order: backdrop left, right; talker 0-13; walker 0-3; sprite pairs 0-5 (left, right);
// closing base; strip A 1-3; strip B 1-3; animation frames 0-26 (left, right).
std::vector<PictureSlot> pictureSlots(const assets::ShowLayout& layout);

}  // namespace pack
