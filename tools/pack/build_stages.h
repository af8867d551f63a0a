// The stages of a build between the files read (show_sources.h) and the pack checked: each
// source imported into the form its block keeps, then the blocks assembled.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture_slots.h"
#include "manifest.h"
#include "pack/show_pack.h"
#include "pack_builder.h"
#include "palette.h"
#include "show_sources.h"

namespace packtool {

// One picture slot on its way into a block.
struct PictureJob {
    std::string name;  // "talker 3"
    std::string file;  // the picture's file, for messages
    formats::SlotRef ref{};
    int block = 0;               // the frames' block is chosen when they are placed
    std::vector<uint8_t> bytes;  // the encoded picture
};

struct ImportedShow {
    std::vector<PictureJob> pictures;  // in slot order
    size_t firstAnim = 0;              // the first animation frame's job
    Palette palette{};
    std::array<std::vector<uint8_t>, assets::kVoiceClips> clips;  // voice files, trimmed
    std::array<std::string, assets::kVoiceClips> clipNames;       // what messages name
    std::vector<uint8_t> bank;                                    // padded to its block
    std::vector<uint8_t> song;
    TextScreen screen{};
    std::string title, author, group;  // the manifest's, else the screen's SAUCE record's
};

ImportedShow importSources(const Manifest& manifest, const ShowSources& sources,
                           const Importers& importers, std::vector<std::string>& warnings);

// Pictures placed into their blocks (equal encodings shared, frames without a named block
// filling A, then B, then C), clips back to back, and the tables that find them.
pack::ShowPack assemblePack(const Manifest& manifest, ImportedShow show);

}  // namespace packtool
