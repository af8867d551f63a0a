// gfx::decodeRleRows for real mode: the hand-written row loop of rle_rows.asm, handed the frame
// buffer's segment.
#include "gfx/rle_rows.h"
#include "program/data_segment.h"

extern "C" void dosDecodeRleRows(uint32_t src, uint32_t dst, uint32_t frameSegment, uint32_t width,
                                 uint32_t rows, uint32_t firstColumn, uint32_t endColumn);

namespace gfx {

void decodeRleRows(pc::FarPtr src, uint16_t dst, uint8_t width, uint16_t rows, uint16_t firstColumn,
                   uint16_t endColumn) {
    dosDecodeRleRows(uint32_t(src.segment) << 16 | src.offset, dst,
                     show::ds().gfx.frameBufferSegment, width, rows, firstColumn, endColumn);
}

}  // namespace gfx
