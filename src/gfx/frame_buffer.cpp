#include "gfx/frame_buffer.h"

#include "program/data_segment.h"

namespace gfx {

uint16_t pixelOffset(int16_t x, int16_t y) {
    return uint16_t(y * kScreenWidth + x);
}

pc::FarPtr frameBuffer() {
    return pc::FarPtr{0, show::ds().gfx.frameBufferSegment};
}

void clearFrameBuffer(uint8_t colour) {
    pc::fillWords(frameBuffer(), uint16_t(colour << 8 | colour), 32000);
}

void blitRect() {
    const BlitRect rect = show::ds().gfx.blitRect;
    uint16_t offset = pixelOffset(int16_t(rect.x), int16_t(rect.y));
    const pc::FarPtr source = frameBuffer();
    for (uint16_t row = 0; row < rect.height; ++row) {
        pc::copyWords(pc::FarPtr{offset, kVideoSegment}, source + offset, uint16_t(rect.width / 2));
        offset = uint16_t(offset + rect.width + (kScreenWidth - rect.width));
    }
}

}  // namespace gfx
