#include "png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "output/output_file.h"
#include "output/stop_signals.h"

namespace packtool {
namespace {

struct ReadState {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    char error[200] = {};
};

void readFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (state->bytes.size() - state->pos < n) png_error(png, "the file ends early");
    std::memcpy(out, state->bytes.data() + state->pos, n);
    state->pos += n;
}

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message);
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Everything the read fills lives outside the setjmp frame, so nothing is skipped by the jump.
struct Decoded {
    int width = 0;
    int height = 0;
    int colour_type = 0;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    std::vector<std::array<uint8_t, 4>> palette;
    bool too_big = false;
};

bool decode(ReadState& state, Decoded& d, int max_side) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &state, readFromMemory);
    png_set_user_limits(png, 16384, 16384);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_read_info(png, info);
    d.width = static_cast<int>(png_get_image_width(png, info));
    d.height = static_cast<int>(png_get_image_height(png, info));
    if (d.width > max_side || d.height > max_side) {
        d.too_big = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    d.colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (d.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        png_bytep alpha = nullptr;
        int alpha_count = 0;
        png_color_16p unused = nullptr;
        if (png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_get_tRNS(png, info, &alpha, &alpha_count, &unused);
        }
        for (int i = 0; i < count; ++i) {
            const uint8_t a = i < alpha_count ? alpha[i] : 255;
            d.palette.push_back({plte[i].red, plte[i].green, plte[i].blue, a});
        }
        if (depth < 8) png_set_packing(png);
    } else {
        if (depth == 16) png_set_strip_16(png);
        if (depth < 8 && d.colour_type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        if (d.colour_type == PNG_COLOR_TYPE_GRAY || d.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(png);
        }
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    const size_t expected = d.colour_type == PNG_COLOR_TYPE_PALETTE ? d.width : d.width * 4u;
    if (row_bytes != expected) png_error(png, "unexpected row layout");
    d.pixels.resize(row_bytes * d.height);
    d.rows.resize(d.height);
    for (int y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + row_bytes * y;
    png_read_image(png, d.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void noFlush(png_structp) {}

std::vector<uint8_t> encodePng(const std::string& name, int width, int height, int colour_type,
                               const std::vector<uint8_t>& pixels, int bytes_per_pixel,
                               const std::vector<std::array<uint8_t, 4>>* palette) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw ImportError(name, "the PNG could not be encoded");
    }
    png_set_write_fn(png, &bytes, appendBytes, noFlush);
    png_set_IHDR(png, info, width, height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    std::vector<png_byte> alpha;
    if (palette) {
        for (const auto& e : *palette) plte.push_back(png_color{e[0], e[1], e[2]});
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
        size_t last = 0;
        for (size_t i = 0; i < palette->size(); ++i) {
            if ((*palette)[i][3] != 255) last = i + 1;
        }
        for (size_t i = 0; i < last; ++i) alpha.push_back((*palette)[i][3]);
        if (!alpha.empty()) {
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, pixels.data() + static_cast<size_t>(y) * width * bytes_per_pixel);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Made in memory, then written whole: a failed write leaves no partial picture.
void writePng(const std::filesystem::path& file, int width, int height, int colour_type,
              const std::vector<uint8_t>& pixels, int bytes_per_pixel,
              const std::vector<std::array<uint8_t, 4>>* palette) {
    const std::vector<uint8_t> bytes =
        encodePng(file.string(), width, height, colour_type, pixels, bytes_per_pixel, palette);
    output::throwIfStopped();
    output::writeWholeFile(file, bytes.data(), bytes.size());
}

}  // namespace

PngImage readPngBytes(std::span<const uint8_t> bytes, const std::string& name, int max_side) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        throw ImportError(name, "not a PNG file");
    }
    ReadState state;
    state.bytes = bytes;
    Decoded d;
    if (!decode(state, d, max_side)) {
        if (d.too_big) {
            throw ImportError(name, std::to_string(d.width) + " x " + std::to_string(d.height) +
                                        " pixels; a picture may be at most " +
                                        std::to_string(max_side) + " pixels wide and high");
        }
        throw ImportError(name, std::string("unreadable PNG: ") +
                                    (state.error[0] ? state.error : "libpng failed"));
    }
    PngImage image;
    image.width = d.width;
    image.height = d.height;
    image.indexed = d.colour_type == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        image.indices = std::move(d.pixels);
        image.palette = std::move(d.palette);
        for (uint8_t i : image.indices) {
            if (i >= image.palette.size()) {
                throw ImportError(name, "unreadable PNG: a pixel uses index " + std::to_string(i) +
                                            " past the palette's " +
                                            std::to_string(image.palette.size()) + " entries");
            }
        }
    } else {
        image.rgba = std::move(d.pixels);
    }
    return image;
}

PngImage readPngFile(const std::filesystem::path& file, int max_side) {
    const std::vector<uint8_t> bytes = readBytes(file, kMaxPngFileBytes, "a PNG picture");
    return readPngBytes(bytes, file.string(), max_side);
}

void writeIndexedPng(const std::filesystem::path& file, int width, int height,
                     const std::vector<uint8_t>& indices,
                     const std::vector<std::array<uint8_t, 4>>& palette) {
    writePng(file, width, height, PNG_COLOR_TYPE_PALETTE, indices, 1, &palette);
}

void writeRgbaPng(const std::filesystem::path& file, int width, int height,
                  const std::vector<uint8_t>& rgba) {
    writePng(file, width, height, PNG_COLOR_TYPE_RGB_ALPHA, rgba, 4, nullptr);
}

void writeRgbPng(const std::filesystem::path& file, int width, int height,
                 const std::vector<uint8_t>& rgb) {
    writePng(file, width, height, PNG_COLOR_TYPE_RGB, rgb, 3, nullptr);
}

std::vector<uint8_t> encodeRgbPng(const std::string& name, int width, int height,
                                  const std::vector<uint8_t>& rgb) {
    return encodePng(name, width, height, PNG_COLOR_TYPE_RGB, rgb, 3, nullptr);
}

}  // namespace packtool
