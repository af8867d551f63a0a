#include "frontends/render/yuv_picture.h"

#include <cstring>

namespace frontends {
namespace {

// Limited-range Y'CbCr from 8-bit R'G'B', in fixed point with 16 fraction bits. The weights are
// computed at compile time, so every machine gets the same integers.
struct Weights {
    int64_t yr, yg, yb, br, bg, bb, rr, rg, rb;
};

constexpr int64_t fixed(double v) {
    return int64_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

constexpr Weights weightsFor(double kr, double kb) {
    const double kg = 1.0 - kr - kb;
    const double ys = 219.0 / 255.0, cs = 224.0 / 255.0;
    const double bs = cs / (2.0 * (1.0 - kb)), rs = cs / (2.0 * (1.0 - kr));
    return Weights{fixed(kr * ys),         fixed(kg * ys),  fixed(kb * ys),
                   fixed(-kr * bs),        fixed(-kg * bs), fixed((1.0 - kb) * bs),
                   fixed((1.0 - kr) * rs), fixed(-kg * rs), fixed(-kb * rs)};
}

constexpr Weights kBt601 = weightsFor(0.299, 0.114);
constexpr Weights kBt709 = weightsFor(0.2126, 0.0722);

}  // namespace

YuvConverter::YuvConverter(int width, int height, ColourMatrix matrix)
    : width_(width), height_(height), matrix_(matrix) {
    for (auto& s : sumCb_) s.resize(size_t(width / 2));
    for (auto& s : sumCr_) s.resize(size_t(width / 2));
}

void YuvConverter::prepare(int inWidth, int inHeight) {
    if (inWidth == inWidth_ && inHeight == inHeight_) return;
    inWidth_ = inWidth;
    inHeight_ = inHeight;
    sx_.resize(size_t(width_));
    sy_.resize(size_t(height_));
    for (int x = 0; x < width_; ++x) sx_[size_t(x)] = int(int64_t(x) * inWidth / width_);
    for (int y = 0; y < height_; ++y) sy_[size_t(y)] = int(int64_t(y) * inHeight / height_);
}

void YuvConverter::chromaSums(const IndexedImage& in, int row, int32_t* cb, int32_t* cr) const {
    const uint8_t* src = in.index.data() + size_t(row) * size_t(in.width);
    if (width_ % in.width == 0 && (width_ / in.width) % 2 == 0) {
        // A whole, even number of output pixels per source pixel: both of a block's columns
        // come from the same source pixel (mode 13h at 640 or 1280 wide).
        const int half = width_ / in.width / 2;
        for (int x = 0; x < in.width; ++x) {
            const int32_t b = 2 * cb256_[src[x]], r = 2 * cr256_[src[x]];
            for (int k = 0; k < half; ++k) {
                cb[x * half + k] = b;
                cr[x * half + k] = r;
            }
        }
        return;
    }
    for (int cx = 0; cx < width_ / 2; ++cx) {
        const uint8_t a = src[sx_[size_t(2 * cx)]], b = src[sx_[size_t(2 * cx + 1)]];
        cb[cx] = cb256_[a] + cb256_[b];
        cr[cx] = cr256_[a] + cr256_[b];
    }
}

void YuvConverter::colourTables(const IndexedImage& in) {
    const Weights& w = matrix_ == ColourMatrix::bt709 ? kBt709 : kBt601;
    for (int i = 0; i < 256; ++i) {
        const int64_t r = in.palette[size_t(i * 3)], g = in.palette[size_t(i * 3 + 1)],
                      b = in.palette[size_t(i * 3 + 2)];
        luma_[i] = uint8_t(16 + ((w.yr * r + w.yg * g + w.yb * b + 32768) >> 16));
        // Cb and Cr with 8 more fraction bits, kept for the 2 x 2 mean.
        cb256_[i] = int32_t(128 * 256 + ((w.br * r + w.bg * g + w.bb * b + 128) >> 8));
        cr256_[i] = int32_t(128 * 256 + ((w.rr * r + w.rg * g + w.rb * b + 128) >> 8));
    }
}

// Luma: each source row once, copied to the output rows it covers.
void YuvConverter::lumaPlane(const IndexedImage& in, YuvPicture& out) const {
    int lastRow = -1;
    for (int y = 0; y < height_; ++y) {
        uint8_t* dst = out.y.data() + size_t(y) * size_t(width_);
        const int row = sy_[size_t(y)];
        if (row == lastRow) {
            std::memcpy(dst, dst - width_, size_t(width_));
            continue;
        }
        lastRow = row;
        const uint8_t* src = in.index.data() + size_t(row) * size_t(in.width);
        if (width_ == 4 * in.width) {
            // Mode 13h at 1280 wide, the default: four bytes a source pixel, stored at once.
            for (int x = 0; x < in.width; ++x) {
                const uint32_t four = luma_[src[x]] * 0x01010101u;
                std::memcpy(dst + 4 * x, &four, 4);
            }
        } else if (width_ % in.width == 0) {
            const int k = width_ / in.width;
            for (int x = 0; x < in.width; ++x) std::memset(dst + k * x, luma_[src[x]], size_t(k));
        } else {
            for (int x = 0; x < width_; ++x) dst[x] = luma_[src[sx_[size_t(x)]]];
        }
    }
}

// Chroma: the pair sums of the two source rows under each chroma row, added and rounded.
void YuvConverter::chromaPlanes(const IndexedImage& in, YuvPicture& out) {
    const int cw = width_ / 2, ch = height_ / 2;
    sumRow_[0] = sumRow_[1] = -1;
    auto sumsOf = [&](int row) -> int {
        for (int k = 0; k < 2; ++k) {
            if (sumRow_[k] == row) return k;
        }
        const int k = sumRow_[0] < sumRow_[1] ? 0 : 1;  // the older row, as rows only grow
        chromaSums(in, row, sumCb_[k].data(), sumCr_[k].data());
        sumRow_[k] = row;
        return k;
    };
    for (int cy = 0; cy < ch; ++cy) {
        const int a = sumsOf(sy_[size_t(2 * cy)]);
        const int b = sumsOf(sy_[size_t(2 * cy + 1)]);
        const int32_t *cbA = sumCb_[a].data(), *cbB = sumCb_[b].data();
        const int32_t *crA = sumCr_[a].data(), *crB = sumCr_[b].data();
        uint8_t* cbOut = out.cb.data() + size_t(cy) * size_t(cw);
        uint8_t* crOut = out.cr.data() + size_t(cy) * size_t(cw);
        for (int cx = 0; cx < cw; ++cx) {
            cbOut[cx] = uint8_t((cbA[cx] + cbB[cx] + 512) >> 10);
            crOut[cx] = uint8_t((crA[cx] + crB[cx] + 512) >> 10);
        }
    }
}

void YuvConverter::convert(const IndexedImage& in, YuvPicture& out) {
    prepare(in.width, in.height);
    colourTables(in);
    out.width = width_;
    out.height = height_;
    const int cw = width_ / 2, ch = height_ / 2;
    out.y.resize(size_t(width_) * size_t(height_));
    out.cb.resize(size_t(cw) * size_t(ch));
    out.cr.resize(size_t(cw) * size_t(ch));
    lumaPlane(in, out);
    chromaPlanes(in, out);
}

}  // namespace frontends
