#include "gfx/rle_rows.h"

#include "gfx/frame_buffer.h"
#include "gfx/rle_draw.h"
#include "program/data_segment.h"

namespace gfx {
namespace {

// An odd count moves one byte first, the rest as words.
void copyPixels(pc::FarPtr dst, pc::FarPtr src, uint16_t count) {
    if (count & 1) {
        pc::copyBytes(dst, src, 1);
        dst = dst + 1;
        src = src + 1;
    }
    if (count >= 2) pc::copyWords(dst, src, uint16_t(count >> 1));
}

void fillPixels(pc::FarPtr dst, uint8_t colour, uint16_t count) {
    if (count & 1) {
        pc::fillBytes(dst, colour, 1);
        dst = dst + 1;
    }
    if (count >= 2) pc::fillWords(dst, uint16_t(colour << 8 | colour), uint16_t(count >> 1));
}

}  // namespace

void decodeRleRows(pc::FarPtr src, uint16_t dst, uint8_t width, uint16_t rows, uint16_t firstColumn,
                   uint16_t endColumn) {
    const uint16_t fbSegment = show::ds().gfx.frameBufferSegment;
    for (uint16_t r = 0; r < rows; ++r) {
        uint16_t col = 0;
        for (uint16_t runs = 0; col < width && runs < kMaxRunsPerRow; ++runs) {
            // Code and count in one word read.
            const uint16_t run = pc::peekw(src);
            const uint8_t code = uint8_t(run);
            const uint8_t count = uint8_t(run >> 8);
            src = src + 2;
            const pc::FarPtr data = src;
            uint8_t colour = 0;
            if (code == runLiteral) {
                src = src + count;
            } else if (code == runRepeat) {
                colour = pc::peekb(src);
                src = src + 1;
            }
            if (code == runLiteral || code == runRepeat) {
                uint16_t from = col < firstColumn ? firstColumn : col;
                uint16_t to = uint16_t(col + count);
                if (to > endColumn) to = endColumn;
                if (from < to) {
                    const pc::FarPtr out{uint16_t(dst + from), fbSegment};
                    if (code == runLiteral) {
                        copyPixels(out, data + uint16_t(from - col), uint16_t(to - from));
                    } else {
                        fillPixels(out, colour, uint16_t(to - from));
                    }
                }
            }
            // Transparent runs (and unknown codes, which carry no data) only advance.
            col = uint16_t(col + count);
        }
        dst = uint16_t(dst + kScreenWidth);
    }
}

}  // namespace gfx
