#include "frontends/display_image.h"

#include "frontends/text_blink.h"
#include "frontends/vga_font.h"
#include "vpc/bios/bios_data.h"

namespace frontends {
namespace {

// The DAC's 6-bit components widened to 8 bits so that 63 becomes 255.
uint8_t widen(uint8_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

void indexedGraphics(const vpc::Machine& m, IndexedImage& out) {
    out.width = 320;
    out.height = 200;
    const auto& dac = m.vga().dac();
    for (int i = 0; i < 768; ++i) out.palette[i] = widen(dac[i]);
    const uint8_t* px = m.memory().data() + vpc::kGraphicsBase;
    out.index.assign(px, px + 64000);
}

void indexedText(const vpc::Machine& m, uint64_t frame, IndexedImage& out) {
    out.width = 720;
    out.height = 400;
    out.index.resize(720 * 400);
    const auto& dac = m.vga().dac();
    out.palette.fill(0);
    for (int c = 0; c < 16; ++c) {
        const int reg = vpc::Vga::textColourRegister(c);
        for (int k = 0; k < 3; ++k) out.palette[c * 3 + k] = widen(dac[reg * 3 + k]);
    }
    const uint8_t* cells = m.memory().data() + vpc::kTextBase;
    const uint16_t cursor = m.memory().word(vpc::bda::kCursorPositions);
    const int cursorRow = cursor >> 8, cursorCol = cursor & 0xFF;
    const bool cursorOn = cursorShown(frame);
    const bool blinkOn = blinkingCharactersShown(frame);
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = cells[(row * 80 + col) * 2];
            const uint8_t attr = cells[(row * 80 + col) * 2 + 1];
            const uint8_t fg = attr & 0x0F;
            const uint8_t bg = (attr >> 4) & 0x07;
            const bool hidden = (attr & 0x80) && !blinkOn;
            for (int y = 0; y < 16; ++y) {
                uint16_t bits = uint16_t(kVgaFont[ch][y] << 1);
                if (ch >= 0xC0 && ch <= 0xDF) bits |= bits >> 1 & 1;
                if (hidden) bits = 0;
                if (cursorOn && row == cursorRow && col == cursorCol && (y == 13 || y == 14)) {
                    bits = 0x1FF;
                }
                uint8_t* o = out.index.data() + (row * 16 + y) * 720 + col * 9;
                for (int x = 0; x < 9; ++x) o[x] = (bits >> (8 - x)) & 1 ? fg : bg;
            }
        }
    }
}

}  // namespace

void displayIndexed(const vpc::Machine& machine, uint64_t frame, IndexedImage& out) {
    if (machine.vga().mode() == 0x13) {
        indexedGraphics(machine, out);
    } else {
        indexedText(machine, frame, out);
    }
}

void renderDisplay(const vpc::Machine& machine, uint64_t frame, RgbImage& out) {
    IndexedImage indexed;
    displayIndexed(machine, frame, indexed);
    out.width = indexed.width;
    out.height = indexed.height;
    out.rgb.resize(indexed.index.size() * 3);
    uint8_t* o = out.rgb.data();
    for (const uint8_t i : indexed.index) {
        *o++ = indexed.palette[i * 3];
        *o++ = indexed.palette[i * 3 + 1];
        *o++ = indexed.palette[i * 3 + 2];
    }
}

void scaleImage(const RgbImage& in, int width, int height, RgbImage& out) {
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    std::vector<int> sx(width);
    for (int x = 0; x < width; ++x) sx[x] = int(int64_t(x) * in.width / width);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = in.rgb.data() + size_t(int64_t(y) * in.height / height) * in.width * 3;
        uint8_t* dst = out.rgb.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            dst[x * 3] = src[sx[x] * 3];
            dst[x * 3 + 1] = src[sx[x] * 3 + 1];
            dst[x * 3 + 2] = src[sx[x] * 3 + 2];
        }
    }
}

}  // namespace frontends
