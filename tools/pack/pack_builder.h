// Builds a show pack from a manifest and the files it names: pictures encoded into their blocks,
// clips, song, bank and exit screen through their importers, every limit checked with a message
// that names the file and what to change.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "importers/screen_import.h"
#include "manifest.h"
#include "pack/show_pack.h"

namespace packtool {

// The importers of the formats other modules read, replaceable for tests.
struct Importers {
    std::function<std::vector<uint8_t>(const std::filesystem::path&)> score;
    std::function<std::vector<uint8_t>(const std::filesystem::path&)> midi;
    std::function<std::vector<uint8_t>(const std::filesystem::path&)> instruments;
    std::function<std::vector<uint8_t>(const std::filesystem::path&, uint32_t)> wav;
    // speech, rate_hz, the note the voice file keeps, the name for messages
    std::function<std::vector<uint8_t>(const SpeechSource&, uint32_t, const std::string&,
                                       const std::string&)>
        speech;
    std::function<TextScreen(const std::filesystem::path&)> ansi;
    std::function<TextScreen(const std::filesystem::path&)> rawScreen;
    std::function<TextScreen(const std::filesystem::path&, uint8_t)> plainText;
    // screen, title, author, group
    std::function<std::string(const TextScreen&, const std::string&, const std::string&,
                              const std::string&)>
        exportAnsi;

    static Importers standard();  // the importers of this build
};

// Throws ImportError; `warnings` receives what was changed on the way (nearest colours, text
// colours, transparent pixels in opaque slots).
pack::ShowPack buildPack(const Manifest& manifest, std::vector<std::string>& warnings,
                         const Importers& importers = Importers::standard());

}  // namespace packtool
