// The sprite interlude: a two-half figure moved over a plain background along the stored
// 30-step path, each step transferred and held for its own tick wait.
#pragma once

#include <cstdint>

#include "formats/show_layout.h"

namespace gfx {

constexpr uint8_t kSpriteBackground = 0xF5;

// The block offsets of the left and right halves shown at path step 1-30.
assets::SpritePair selectSpritePair(uint8_t step);
// Draws the step's pair with its left half at (x, y), transfers the whole frame and waits one
// tick. Does not clear the frame first.
void showSpritePair(int16_t x, int16_t y, uint8_t step);
// The 30 steps, each from a frame cleared to the background; leaves the last in FrameBuffer.
void playSpritePath();

}  // namespace gfx
