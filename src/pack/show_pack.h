// A show pack in memory: everything the show draws and plays. The eleven asset blocks in storage
// order, and the stored items and tables of the data segment (assets::StoredData) with the
// offsets of this pack's own blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/show_layout.h"

namespace pack {

struct ShowPack {
    std::string title;   // the show's name, e.g. for a window title
    std::string author;  // who made it and for which group (the credits of its ANSI screen)
    std::string group;
    std::array<std::vector<uint8_t>, assets::kBlockCount> blocks;  // each at most 65,536 bytes
    assets::StoredData stored{};
};

}  // namespace pack
