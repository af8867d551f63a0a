// PNG files in and out (libpng): pictures read as indexed (with their palette and per-entry
// alpha) or as RGBA, and pictures written as indexed or RGB.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace packtool {

struct PngImage {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<uint8_t> indices;                 // indexed: width * height palette indices
    std::vector<std::array<uint8_t, 4>> palette;  // indexed: PLTE entries with tRNS alpha
    std::vector<uint8_t> rgba;                    // otherwise: width * height * 4 bytes
};

// Throws ImportError naming `name` when the bytes are not a readable PNG, or when the picture is
// wider or higher than `max_side` (checked before the pixels are read).
PngImage readPngBytes(std::span<const uint8_t> bytes, const std::string& name, int max_side);
PngImage readPngFile(const std::filesystem::path& file, int max_side);

// `palette` holds up to 256 RGBA entries (alpha below 255 goes into a tRNS chunk).
void writeIndexedPng(const std::filesystem::path& file, int width, int height,
                     const std::vector<uint8_t>& indices,
                     const std::vector<std::array<uint8_t, 4>>& palette);
void writeRgbaPng(const std::filesystem::path& file, int width, int height,
                  const std::vector<uint8_t>& rgba);
void writeRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<uint8_t>& rgb);
// The bytes of an RGB PNG, for a writer that writes them with other files; `name` names the
// picture if it cannot be encoded.
std::vector<uint8_t> encodeRgbPng(const std::string& name, int width, int height,
                                  const std::vector<uint8_t>& rgb);

}  // namespace packtool
