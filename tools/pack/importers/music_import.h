// Importers of the music: a text instrument list compiled to a BNK bank, a text score compiled
// to a ROL song, and a Standard MIDI File converted to a ROL song. Each reads one file and throws
// ImportError naming it when the file cannot be read or breaks a rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace packtool {

std::vector<uint8_t> compileInstrumentList(const std::filesystem::path& file);
std::vector<uint8_t> compileScore(const std::filesystem::path& file);
// Each instrument a score names, with the line that names it, for messages about the bank.
struct ScoreInstrumentUse {
    std::string name;
    int line = 0;
};
std::vector<ScoreInstrumentUse> scoreInstrumentUses(const std::filesystem::path& file);
std::vector<ScoreInstrumentUse> scoreInstrumentUsesText(std::string_view text,
                                                        const std::string& file);
std::vector<uint8_t> importMidi(const std::filesystem::path& file);

}  // namespace packtool
