// A display picture as the encoder takes it: Y'CbCr 4:2:0 at the output size, limited range,
// straight from the colour indices and their palette. Each output pixel is the source pixel
// nearest below-left of it (whole multiples of 320 x 240 give whole-pixel widths in mode 13h);
// each chroma sample is the mean of its 2 x 2 output pixels, so a block that a scaled row or
// column boundary crosses takes both colours' share and a block inside one colour is exact.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/display_image.h"

namespace frontends {

enum class ColourMatrix { bt601, bt709 };

struct YuvPicture {
    int width = 0;                   // even
    int height = 0;                  // even
    std::vector<uint8_t> y, cb, cr;  // width * height, then (width / 2) * (height / 2) each
};

class YuvConverter {
  public:
    YuvConverter(int width, int height, ColourMatrix matrix);
    void convert(const IndexedImage& in, YuvPicture& out);

  private:
    void prepare(int inWidth, int inHeight);
    void chromaSums(const IndexedImage& in, int row, int32_t* cb, int32_t* cr) const;
    void colourTables(const IndexedImage& in);  // each palette entry's Y, Cb and Cr
    void lumaPlane(const IndexedImage& in, YuvPicture& out) const;
    void chromaPlanes(const IndexedImage& in, YuvPicture& out);

    int width_, height_;
    ColourMatrix matrix_;
    int inWidth_ = 0, inHeight_ = 0;
    std::vector<int> sx_, sy_;  // the source column and row of each output column and row
    // Per palette entry: Y', and Cb and Cr times 256 (rounded in the block's mean).
    uint8_t luma_[256] = {};
    int32_t cb256_[256] = {}, cr256_[256] = {};
    std::vector<int32_t> sumCb_[2], sumCr_[2];  // two source rows' pair sums, cached by row
    int sumRow_[2] = {-1, -1};
};

}  // namespace frontends
