// Builds a show pack from a manifest and the files it names: pictures encoded into their blocks,
// clips, song, bank and exit screen through their importers, every limit checked with a message
// that names the file and what to change.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "importers/screen_import.h"
#include "manifest.h"
#include "pack/show_pack.h"

namespace packtool {

// The importers of the formats other modules read, each given a file's bytes and the name its
// messages use; replaceable for tests.
struct Importers {
    using Bytes = std::span<const uint8_t>;
    std::function<std::vector<uint8_t>(Bytes, const std::string&)> score;
    std::function<std::vector<uint8_t>(Bytes, const std::string&)> midi;
    std::function<std::vector<uint8_t>(Bytes, const std::string&)> instruments;
    std::function<std::vector<uint8_t>(Bytes, uint32_t, const std::string&)> wav;
    // speech, rate_hz, the note the voice file keeps, the name for messages
    std::function<std::vector<uint8_t>(const SpeechSource&, uint32_t, const std::string&,
                                       const std::string&)>
        speech;
    std::function<TextScreen(Bytes)> ansi;
    std::function<TextScreen(Bytes, const std::string&)> rawScreen;
    std::function<TextScreen(Bytes, uint8_t, const std::string&)> plainText;
    // screen, title, author, group
    std::function<std::string(const TextScreen&, const std::string&, const std::string&,
                              const std::string&)>
        exportAnsi;

    static Importers standard();  // the importers of this build
};

// The build after the manifest is read, in stages that each run once over the whole show: read
// every source, import each into its block's form, assemble the pack, check it as the loader
// does. Throws ImportError; `warnings` receives what was changed on the way (nearest colours,
// text colours, transparent pixels in opaque slots, what the song asks of the bank).
pack::ShowPack buildPack(const Manifest& manifest, std::vector<std::string>& warnings,
                         const Importers& importers = Importers::standard());

}  // namespace packtool
