#include "gfx/rle_draw.h"

#include "gfx/frame_buffer.h"
#include "gfx/rle_rows.h"
#include "program/data_segment.h"

namespace gfx {
namespace {

// Top and bottom clipping, shared by both decoders. Returns false when nothing is to be drawn;
// otherwise leaves the read position at the first row to draw.
bool clipRows(pc::FarPtr& src, int16_t& y, uint8_t width, uint8_t height, uint16_t& rows) {
    if (y + height <= 0 || y > kScreenHeight - 1) return false;
    rows = height;
    if (y < 0) {
        src = skipImageRows(src, width, uint16_t(-y));
        rows = uint16_t(y + height);
        y = 0;
    }
    // The rows below the screen are not read.
    if (y + rows > kScreenHeight) rows = uint16_t(kScreenHeight - y);
    return true;
}

}  // namespace

pc::FarPtr skipImageRows(pc::FarPtr src, uint8_t width, uint16_t n) {
    for (uint16_t r = 0; r < n; ++r) {
        uint16_t col = 0;
        for (uint16_t runs = 0; col < width && runs < kMaxRunsPerRow; ++runs) {
            const uint16_t run = pc::peekw(src);
            const uint8_t code = uint8_t(run);
            const uint8_t count = uint8_t(run >> 8);
            src = src + 2;
            if (code == runLiteral) {
                src = src + count;
            } else if (code == runRepeat) {
                src = src + 1;
            }
            col = uint16_t(col + count);
        }
    }
    return src;
}

void drawImageAt(int16_t x, int16_t y, pc::FarPtr image) {
    const uint8_t width = pc::peekb(image);
    const uint8_t height = pc::peekb(image + 1);
    pc::FarPtr src = image + 2;
    uint16_t rows = 0;
    if (!clipRows(src, y, width, height, rows)) return;
    decodeRleRows(src, pixelOffset(x, y), width, rows, 0, width);
}

void drawImageClippedAt(int16_t x, int16_t y, pc::FarPtr image) {
    const uint8_t width = pc::peekb(image);
    const uint8_t height = pc::peekb(image + 1);
    // 319, not 320: a picture whose left edge would be the last column is not drawn at all.
    if (y + height <= 0 || x + width <= 0 || x >= kScreenWidth - 1 || y > kScreenHeight - 1) {
        return;
    }
    pc::FarPtr src = image + 2;
    uint16_t rows = 0;
    if (!clipRows(src, y, width, height, rows)) return;
    // At most one side lies off screen, as no picture is wider than 255.
    uint16_t firstColumn = 0;
    uint16_t endColumn = width;
    if (x < 0) {
        firstColumn = uint16_t(-x);
    } else if (x + width - 1 > kScreenWidth - 1) {
        endColumn = uint16_t(kScreenWidth - x);
    }
    decodeRleRows(src, pixelOffset(x, y), width, rows, firstColumn, endColumn);
}

void drawImage(int16_t x, int16_t y, ImageLocation image) {
    drawImageAt(x, y, show::blockPtr(image.block, image.offset));
}

void drawImageClipped(int16_t x, int16_t y, ImageLocation image) {
    drawImageClippedAt(x, y, show::blockPtr(image.block, image.offset));
}

}  // namespace gfx
