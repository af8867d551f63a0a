// An RGB image as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/display_image.h"

namespace frontends {

// The PNG file's bytes.
std::vector<uint8_t> encodePng(const RgbImage& image);
// Writes the PNG whole; throws output::OutputError naming the file when it cannot.
void writePng(const std::string& path, const RgbImage& image);

}  // namespace frontends
