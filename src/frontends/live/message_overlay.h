// A message over the picture in the window, such as why the show's folder did not build: a
// dark band across the bottom with the text in white in the text mode's font, scaled up with
// the window so that it stays readable at any size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/live/window_picture.h"

namespace frontends {

// The text in lines of at most `columns` characters (UTF-8 counted as characters): its own
// lines, each broken at its last space before the edge, or at the edge when it has none.
std::vector<std::string> wrapText(const std::string& text, int columns);

// The font's scale for a window `width` pixels wide: at least 1, and 2 from 800 pixels up.
int overlayScale(int width);

// Draws the message over the bottom of the window memory (rows of `pitchPixels` 32-bit pixels):
// at most `maxLines` lines, the last one saying how many more there are.
void drawMessageOverlay(const std::string& text, const PixelLayout& layout, uint32_t* pixels,
                        int pitchPixels, int width, int height, int maxLines = 12);

}  // namespace frontends
