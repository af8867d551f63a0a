// The whole of an input file: the one way dialtone-pack reads a file it is given, by its size
// first (src/output's reader), so that a limit for each kind of file holds before a byte is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace packtool {

// Throws ImportError naming the file when it is not a readable file (a folder, a FIFO or a
// device is named as such) or is over `maxBytes`; `kind` names it in the size message ("a PNG
// picture is at most ...").
std::vector<uint8_t> readBytes(const std::filesystem::path& file, uint64_t maxBytes,
                               const char* kind = "such a file");

}  // namespace packtool
