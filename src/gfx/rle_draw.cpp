#include "gfx/rle_draw.h"

#include "gfx/frame_buffer.h"
#include "program/data_segment.h"

namespace gfx {
namespace {

// A well-formed row of at most 255 pixels has at most 255 runs. Runs of count 0 are harmless, so
// they are allowed too, but a row that never reaches its width (damaged data) ends after this
// many runs instead of reading on through the block for ever.
constexpr uint16_t kMaxRunsPerRow = 512;

// Which side of a picture lies off screen; at most one can, as no picture is wider than 255.
enum class Clip : uint8_t { none, left, right };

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

// Decodes `rows` rows from src, the first landing at FrameBuffer offset `dst` (which for a
// left-clipped picture lies before its screen row). `edge` is the first visible picture column
// of a left-clipped picture or the first hidden one of a right-clipped picture.
void decodeRows(pc::FarPtr src, uint16_t dst, uint8_t width, uint16_t rows, Clip clip,
                uint16_t edge) {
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
                // A run passing the row's width (damaged data) is cut at the width.
                uint16_t from = col;
                uint16_t to = uint16_t(col + count);
                if (to > width) to = width;
                if (clip == Clip::left) {
                    if (from < edge) from = edge;
                } else if (clip == Clip::right) {
                    if (to > edge) to = edge;
                }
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
    decodeRows(src, pixelOffset(x, y), width, rows, Clip::none, 0);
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
    Clip clip = Clip::none;
    uint16_t edge = 0;
    if (x < 0) {
        clip = Clip::left;
        edge = uint16_t(-x);
    } else if (x + width - 1 > kScreenWidth - 1) {
        clip = Clip::right;
        edge = uint16_t(kScreenWidth - x);
    }
    decodeRows(src, pixelOffset(x, y), width, rows, clip, edge);
}

void drawImage(int16_t x, int16_t y, ImageLocation image) {
    drawImageAt(x, y, show::blockPtr(image.block, image.offset));
}

void drawImageClipped(int16_t x, int16_t y, ImageLocation image) {
    drawImageClippedAt(x, y, show::blockPtr(image.block, image.offset));
}

}  // namespace gfx
