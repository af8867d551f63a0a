// An input file read whole, by its size first: a limit for each kind of file is checked before
// a byte is read, and a folder, a FIFO or a device is named as such rather than read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace output {

// Reads `path` into `bytes`; on failure returns "PATH: reason". `kind` names the file in the
// size message ("a show pack is at most 4194304 bytes").
std::optional<std::string> readInputFile(const std::filesystem::path& path, uint64_t maxBytes,
                                         const char* kind, std::vector<uint8_t>& bytes);

}  // namespace output
