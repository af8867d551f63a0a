// Variables of the graphics subsystem.
#pragma once

#include <cstdint>

namespace gfx {

// The rectangle blitRect transfers; callers set it to the whole screen before every transfer.
struct BlitRect {
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

struct GfxState {
    BlitRect blitRect;
    uint16_t frameBufferSegment = 0;  // the 64,000-byte FrameBuffer behind the load image
    uint8_t workPalette[768] = {};    // the darkened copy of masterPalette sent to the DAC
    int8_t fadeLevel = 0;
    int8_t fadeStep = 0;
    uint8_t cpuIs286OrLater = 0;
};

}  // namespace gfx
