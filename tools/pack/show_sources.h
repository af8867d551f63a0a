// The second stage of a build: every file the manifest names, read once each through the one
// input reader (size first, bounded by its kind) before anything is imported, so that a missing
// or oversized file is told before any work is done on the others.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "formats/show_layout.h"
#include "manifest.h"

namespace packtool {

struct SourceFile {
    std::filesystem::path path;  // resolved against the manifest's folder
    std::string ext;             // lower case, with its dot: ".png", ".score", ...
    std::vector<uint8_t> bytes;

    std::string name() const { return path.string(); }  // what messages name
};

struct ShowSources {
    std::vector<SourceFile> pictures;                                  // one a slot, in slot order
    std::optional<SourceFile> palette;                                 // none: derived
    std::array<std::optional<SourceFile>, assets::kVoiceClips> clips;  // none: spoken from text
    SourceFile bank;
    SourceFile song;
    SourceFile screen;
};

// Throws ImportError naming the file: a kind of file its place does not take (by its extension),
// a file that is not there, not a regular file, or larger than its kind may be.
ShowSources readSources(const Manifest& manifest);

std::string lowerCase(std::string text);

}  // namespace packtool
