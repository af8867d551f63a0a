// The off-screen FrameBuffer (320 x 200, one palette index a byte, behind the load image) and
// its transfer to video memory at segment A000h.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "program/gfx_state.h"

namespace gfx {

constexpr uint16_t kVideoSegment = 0xA000;
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// y * 320 + x, modulo 65,536: a negative x lands before the start of row y.
uint16_t pixelOffset(int16_t x, int16_t y);
// Every byte of FrameBuffer becomes `colour`, stored two pixels at a time.
void clearFrameBuffer(uint8_t colour);
// Copies the BlitRect rectangle from FrameBuffer to the same place in video memory, a word at a
// time. The width must be even. No wait for the retrace.
void blitRect();
// The first byte of FrameBuffer.
pc::FarPtr frameBuffer();

}  // namespace gfx
