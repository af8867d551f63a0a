// Decoding speed of the run-length pictures through the virtual PC: a full 320 x 200 frame (two
// 160-column halves) of each kind of picture, in pixels a second of host time, and as a ratio to
// a plain memcpy of the same 64,000 bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "assets/default_pack.h"
#include "formats/show_layout.h"
#include "gfx/rle_draw.h"
#include "pack/program_blocks.h"
#include "program/data_segment.h"
#include "show/program_image.h"
#include "vpc/board.h"

namespace {

// A small deterministic generator, so every run decodes the same pictures.
struct Lcg {
    uint32_t s = 12345;
    uint32_t next(uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

enum class Kind { literal, repeat, sprite, clipped };

// One 160 x 200 picture of the kind: literal-heavy (mostly literal runs of 4-40 pixels), repeat-
// heavy (repeat runs of 2-30), or a sprite (a transparent outline around literal and repeat
// runs).
std::vector<uint8_t> makeHalf(Kind kind, Lcg& rng) {
    std::vector<uint8_t> b{160, 200};
    for (int r = 0; r < 200; ++r) {
        int c = 0;
        while (c < 160) {
            int code = 1;
            int n = 0;
            if (kind == Kind::repeat) {
                code = rng.next(8) == 0 ? 1 : 2;
                n = 2 + int(rng.next(29));
            } else if (kind == Kind::sprite) {
                code = int(rng.next(3));
                n = 3 + int(rng.next(30));
            } else {
                code = rng.next(6) == 0 ? 2 : 1;
                n = 4 + int(rng.next(37));
            }
            n = std::min(n, 160 - c);
            b.push_back(uint8_t(code));
            b.push_back(uint8_t(n));
            if (code == 1) {
                for (int i = 0; i < n; ++i) b.push_back(uint8_t(16 + rng.next(200)));
            } else if (code == 2) {
                b.push_back(uint8_t(16 + rng.next(200)));
            }
            c += n;
        }
    }
    return b;
}

benchmark::State* gState = nullptr;
gfx::ImageLocation gPicture[2];
Kind gKind = Kind::literal;
uint16_t gRight = 0;

void benchMain() {
    const gfx::ImageLocation left{assets::blockFramesA, 0};
    const gfx::ImageLocation right{assets::blockFramesA, gRight};
    for (auto _ : *gState) {
        if (gKind == Kind::clipped) {
            // Both halves cut: the left one at the left edge, the right one at the right edge,
            // and the top 20 rows parsed without drawing.
            gfx::drawImageClipped(-33, -20, left);
            gfx::drawImageClipped(127 + 60, -20, right);
        } else if (gKind == Kind::sprite) {
            gfx::drawImageClipped(0, 0, left);
            gfx::drawImageClipped(160, 0, right);
        } else {
            gfx::drawImage(0, 0, left);
            gfx::drawImage(160, 0, right);
        }
    }
    pc::dosTerminate(0);
}

// Host seconds of one memcpy of 64,000 bytes.
double memcpySeconds() {
    std::vector<uint8_t> src(64000, 7), dst(64000);
    const int rounds = 2000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        src[size_t(i) % src.size()] = uint8_t(i);
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count() / rounds;
}

void BM_DecodeFrame(benchmark::State& state) {
    const Kind kind = Kind(state.range(0));
    Lcg rng;
    std::vector<uint8_t> block = makeHalf(kind == Kind::clipped ? Kind::literal : kind, rng);
    gRight = uint16_t(block.size());
    const std::vector<uint8_t> second = makeHalf(kind == Kind::clipped ? Kind::literal : kind, rng);
    block.insert(block.end(), second.begin(), second.end());

    const double copy = memcpySeconds();
    vpc::Board board;
    pc::ProgramImage image = show::programImage();
    image.blocks[assets::blockFramesA] = pc::AssetBlockImage{block.data(), uint32_t(block.size())};
    image.main = benchMain;
    gState = &state;
    gKind = kind;
    const auto t0 = std::chrono::steady_clock::now();
    board.run(image);
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    gState = nullptr;

    state.counters["pixels/s"] =
        benchmark::Counter(64000, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x memcpy"] = total / double(state.iterations()) / copy;
    state.counters["picture bytes"] = double(block.size());
}

BENCHMARK(BM_DecodeFrame)
    ->ArgName("kind")
    ->Arg(int(Kind::literal))
    ->Arg(int(Kind::repeat))
    ->Arg(int(Kind::sprite))
    ->Arg(int(Kind::clipped))
    ->Unit(benchmark::kMicrosecond);

// The built-in show's own pictures: the backdrop, and an animation frame, each a full frame.
void defaultShowMain() {
    for (auto _ : *gState) {
        gfx::drawImage(0, 0, gPicture[0]);
        gfx::drawImage(160, 0, gPicture[1]);
    }
    pc::dosTerminate(0);
}

void BM_DecodeDefaultShowFrame(benchmark::State& state) {
    const pack::ShowPack& pack = assets::defaultPack();
    const assets::ShowLayout& layout = pack.stored.layout;
    if (state.range(0) == 0) {
        gPicture[0] = {assets::blockBackdrop, layout.backdrop[0]};
        gPicture[1] = {assets::blockBackdrop, layout.backdrop[1]};
    } else {
        const assets::AnimFrame& f = layout.anim[state.range(0) - 1];
        gPicture[0] = {f.block, f.left};
        gPicture[1] = {f.block, f.right};
    }
    const double copy = memcpySeconds();
    vpc::Board board;
    pc::ProgramImage image = pack::withPackBlocks(show::programImage(), pack);
    image.main = defaultShowMain;
    gState = &state;
    const auto t0 = std::chrono::steady_clock::now();
    board.run(image);
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    gState = nullptr;
    state.counters["pixels/s"] =
        benchmark::Counter(64000, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x memcpy"] = total / double(state.iterations()) / copy;
}

// 0: the backdrop; n: animation frame n - 1.
BENCHMARK(BM_DecodeDefaultShowFrame)
    ->ArgName("picture")
    ->Arg(0)
    ->Arg(1)
    ->Arg(19)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
