#include "vpc/devices/vga.h"

#include <algorithm>
#include <cstring>

namespace vpc {
namespace {

// 25.175 MHz dot clock, 800 dots a line: one line is 800 / 25,175,000 s.
constexpr unsigned __int128 kLineNumerator = static_cast<unsigned __int128>(kUnitsPerSecond) * 800;
constexpr unsigned __int128 kLineDenominator = 25175000;

// The 64 colours of the EGA-compatible text palette: bits 0-2 are blue, green, red at two
// thirds, bits 3-5 the same at one third.
std::array<uint8_t, 768> textModePalette() {
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 64; ++i) {
        const int b = ((i >> 0) & 1) * 42 + ((i >> 3) & 1) * 21;
        const int g = ((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21;
        const int r = ((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21;
        dac[i * 3] = uint8_t(r);
        dac[i * 3 + 1] = uint8_t(g);
        dac[i * 3 + 2] = uint8_t(b);
    }
    return dac;
}

// The standard 256-colour palette of mode 13h: the 16 text colours, 16 greys, then 24 hues at
// three saturations and three intensities, then 8 blacks.
std::array<uint8_t, 768> graphicsModePalette() {
    static constexpr uint8_t kText[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    static constexpr uint8_t kGreys[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                           28, 32, 36, 40, 45, 50, 56, 63};
    // Component levels, low to high, of each intensity/saturation group.
    static constexpr uint8_t kLevels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    std::array<uint8_t, 768> dac{};
    int n = 0;
    auto put = [&](int r, int g, int b) {
        dac[n * 3] = uint8_t(r);
        dac[n * 3 + 1] = uint8_t(g);
        dac[n * 3 + 2] = uint8_t(b);
        ++n;
    };
    for (const auto& c : kText) put(c[0], c[1], c[2]);
    for (uint8_t g : kGreys) put(g, g, g);
    for (const auto& lv : kLevels) {
        // The hue circle: blue to magenta to red to yellow to green to cyan and back to blue,
        // each leg in four steps.
        const int lo = lv[0], hi = lv[4];
        for (int i = 0; i < 4; ++i) put(lv[i], lo, hi);      // blue -> magenta
        for (int i = 0; i < 4; ++i) put(hi, lo, lv[4 - i]);  // magenta -> red
        for (int i = 0; i < 4; ++i) put(hi, lv[i], lo);      // red -> yellow
        for (int i = 0; i < 4; ++i) put(lv[4 - i], hi, lo);  // yellow -> green
        for (int i = 0; i < 4; ++i) put(lo, hi, lv[i]);      // green -> cyan
        for (int i = 0; i < 4; ++i) put(lo, lv[4 - i], hi);  // cyan -> blue
    }
    return dac;  // the last 8 entries stay black
}

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

}  // namespace

Time Vga::lineTime(uint64_t lines) {
    return static_cast<Time>(lines * kLineNumerator / kLineDenominator);
}

Time Vga::frameTime(uint64_t n) {
    return lineTime(n * kLinesPerFrame);
}

uint64_t Vga::frameAtOrAfter(Time t) {
    const unsigned __int128 perFrameNumerator = kLineNumerator * kLinesPerFrame;
    uint64_t n = static_cast<uint64_t>(static_cast<unsigned __int128>(t) * kLineDenominator /
                                       perFrameNumerator);
    while (frameTime(n) < t) ++n;
    return n;
}

Vga::Vga(Memory& memory)
    : period_{0, frameTime(0), frameTime(1)},
      line_(lineTime(1)),
      lineVisible_(line_ * 640 / 800),
      retrace_(lineTime(kRetraceLines)),
      blankBefore_(lineTime(kBlankLinesBefore)),
      blankAfter_(lineTime(kBlankLinesAfter)),
      memory_(memory) {
    dac_ = textModePalette();
}

void Vga::setMode(uint8_t mode) {
    mode_ = mode;
    if (mode == 0x13) {
        std::memset(memory_.data() + kGraphicsBase, 0, 0x10000);
        dac_ = graphicsModePalette();
    } else {
        uint8_t* text = memory_.data() + kTextBase;
        for (int i = 0; i < 0x8000; i += 2) {
            text[i] = 0x20;
            text[i + 1] = 0x07;
        }
        dac_ = textModePalette();
    }
    writeIndex_ = writeComponent_ = readIndex_ = readComponent_ = 0;
    changed_ = true;
}

void Vga::closeDacBurst(Trace* trace) {
    if (!dacBurst_.open) return;
    dacBurst_.open = false;
    if (trace) {
        trace->event(dacBurst_.t, "dac_write",
                     {{"first", dacBurst_.first},
                      {"count", (dacBurst_.bytes + 2) / 3},
                      {"bytes", dacBurst_.bytes}});
    }
}

void Vga::portOut(uint16_t port, uint8_t value, Time now) {
    if (port == kDacData) {
        if (!dacBurst_.open) dacBurst_ = DacBurst{true, now, writeIndex_, 0};
        ++dacBurst_.bytes;
    }
    switch (port) {
        case 0x3C8:
            writeIndex_ = value;
            writeComponent_ = 0;
            break;
        case 0x3C7:
            readIndex_ = value;
            readComponent_ = 0;
            break;
        case 0x3C9:
            dac_[writeIndex_ * 3 + writeComponent_] = value & 0x3F;
            if (++writeComponent_ == 3) {
                writeComponent_ = 0;
                ++writeIndex_;
            }
            changed_ = true;
            break;
        default:
            break;
    }
}

uint8_t Vga::portIn(uint16_t port, Time now) {
    switch (port) {
        case 0x3C9: {
            const uint8_t v = dac_[readIndex_ * 3 + readComponent_];
            if (++readComponent_ == 3) {
                readComponent_ = 0;
                ++readIndex_;
            }
            return v;
        }
        case 0x3C8:
            return writeIndex_;
        case 0x3DA:
            return inputStatus(now);
        default:
            return 0xFF;
    }
}

void Vga::followBeam(Time now) {
    if (now < period_.start || now >= period_.next) {
        const uint64_t n = frameAtOrAfter(now + 1) - 1;  // the frame whose retrace began last
        period_ = FramePeriod{n, frameTime(n), frameTime(n + 1)};
    }
    if (now < lineStart_ || now >= lineEnd_) {
        lineStart_ = now - (now - period_.start) % line_;
        lineEnd_ = std::min(lineStart_ + line_, period_.next);
    }
}

uint8_t Vga::inputStatus(Time now) {
    followBeam(now);
    const Time since = now - period_.start;
    uint8_t status = 0;
    if (since < retrace_) status |= 0x08;
    const Time toNext = period_.next - now;
    const bool vblank = since < blankAfter_ || toNext <= blankBefore_;
    // Horizontal blanking: the last 160 of the 800 dots of every line.
    const bool hblank = now - lineStart_ >= lineVisible_;
    if (vblank || hblank) status |= 0x01;
    return status;
}

Time Vga::steadyUntil(uint16_t port, uint8_t mask, Time now) {
    if (port != 0x3DA) return now;
    followBeam(now);
    // The next edge after `now` among those of the bits asked for; bits 1-2 and 4-7 read 0
    // always.
    Time until = kNever;
    auto edge = [&](Time t) {
        if (t > now) until = std::min(until, t);
    };
    if (mask & 0x08) {
        edge(period_.start + retrace_);
        edge(period_.next);
    }
    if (mask & 0x01) {
        edge(period_.start + blankAfter_);
        edge(period_.next - blankBefore_);
        edge(period_.next);
        edge(lineStart_ + lineVisible_);
        edge(lineEnd_);
    }
    return until;
}

void Vga::setDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb) {
    for (uint16_t i = 0; i < count; ++i) {
        const int reg = (first + i) & 0xFF;
        for (int c = 0; c < 3; ++c) dac_[reg * 3 + c] = rgb[i * 3 + c] & 0x3F;
    }
    changed_ = true;
}

uint8_t Vga::textColourRegister(int colour) {
    static constexpr uint8_t kMap[16] = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    return kMap[colour & 15];
}

uint64_t Vga::pictureHash() const {
    uint64_t h = kFnvOffset ^ mode_;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * kFnvPrime; };
    auto rgbOf = [this](int reg) {
        return uint64_t{dac_[reg * 3]} | uint64_t{dac_[reg * 3 + 1]} << 8 |
               uint64_t{dac_[reg * 3 + 2]} << 16;
    };
    if (mode_ == 0x13) {
        uint64_t rgb[256];
        for (int i = 0; i < 256; ++i) rgb[i] = rgbOf(i);
        const uint8_t* px = memory_.data() + kGraphicsBase;
        for (int i = 0; i < 64000; ++i) mix(rgb[px[i]]);
    } else {
        for (int c = 0; c < 16; ++c) mix(rgbOf(textColourRegister(c)));
        const uint8_t* cells = memory_.data() + kTextBase;
        for (int i = 0; i < 4000; i += 8) {
            uint64_t v;
            std::memcpy(&v, cells + i, 8);
            mix(v);
        }
    }
    return h;
}

bool Vga::takeBytesChanged() {
    const bool graphics = mode_ == 0x13;
    const uint8_t* video = memory_.data() + (graphics ? kGraphicsBase : kTextBase);
    const size_t videoBytes = graphics ? 64000 : 4000;
    const size_t size = 1 + dac_.size() + videoBytes;
    if (lastBytes_.size() == size && lastBytes_[0] == mode_ &&
        std::memcmp(lastBytes_.data() + 1, dac_.data(), dac_.size()) == 0 &&
        std::memcmp(lastBytes_.data() + 1 + dac_.size(), video, videoBytes) == 0) {
        return false;
    }
    lastBytes_.resize(size);
    lastBytes_[0] = mode_;
    std::memcpy(lastBytes_.data() + 1, dac_.data(), dac_.size());
    std::memcpy(lastBytes_.data() + 1 + dac_.size(), video, videoBytes);
    return true;
}

}  // namespace vpc
