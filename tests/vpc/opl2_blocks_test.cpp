// The chip makes its output in blocks between register writes: any way of cutting the same run
// into blocks gives the same samples and the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/opl2_chip_figures.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;

struct Write {
    uint8_t reg;
    uint8_t value;
};

// A busy program: every voice keyed with fast and slow envelopes, feedback, tremolo and vibrato,
// then rhythm mode with every drum, key-offs, and both timers running, their flags cleared at
// every step.
std::vector<std::vector<Write>> program() {
    std::mt19937 random(7);
    std::vector<std::vector<Write>> steps;
    std::vector<Write> setup = {
        {0x01, 0x20}, {0xBD, 0xC0}, {0x02, 0x80}, {0x03, 0x00}, {0x04, 0x03}};
    for (int ch = 0; ch < 9; ++ch) {
        const uint8_t mod = modulatorOffset(ch);
        const uint8_t car = carrierOffset(ch);
        for (uint8_t base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
            setup.push_back({uint8_t(base + mod), uint8_t(random())});
            setup.push_back(
                {uint8_t(base + car), uint8_t(random() & (base == 0x40 ? 0x9F : 0xFF))});
        }
        setup.push_back({uint8_t(0xC0 + ch), uint8_t(random() & 0x0F)});
        setup.push_back({uint8_t(0xA0 + ch), uint8_t(random())});
        setup.push_back({uint8_t(0xB0 + ch), uint8_t(0x20 | (random() & 0x1F))});
    }
    steps.push_back(setup);
    for (int i = 0; i < 40; ++i) {
        const int ch = int(random() % 9);
        steps.push_back({{0x04, 0x80}, {uint8_t(0xB0 + ch), uint8_t(random() & 0x3F)}});
        if (i % 8 == 3) steps.push_back({{0xBD, uint8_t(0xE0 | (random() & 0x1F))}});
        if (i % 8 == 6) steps.push_back({{0xBD, 0xC0}});
    }
    return steps;
}

TEST(Opl2Blocks, AnyCuttingGivesTheSameSamples) {
    const auto steps = program();
    vpc::Opl2Chip bySample;
    std::vector<int16_t> expected;
    std::vector<uint8_t> expectedStatus;
    for (const auto& step : steps) {
        for (const Write& w : step) bySample.writeRegister(w.reg, w.value);
        for (int i = 0; i < 3001; ++i) expected.push_back(bySample.generateSample());
        expectedStatus.push_back(bySample.status());
    }
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(::testing::Message() << "cutting " << seed);
        std::mt19937 random(seed);
        vpc::Opl2Chip inBlocks;
        std::vector<int16_t> got;
        size_t s = 0;
        for (const auto& step : steps) {
            for (const Write& w : step) inBlocks.writeRegister(w.reg, w.value);
            size_t left = 3001;
            while (left > 0) {
                const size_t n = std::min<size_t>(left, 1 + random() % 300);
                const size_t at = got.size();
                got.resize(at + n);
                inBlocks.generate(got.data() + at, n);
                left -= n;
            }
            EXPECT_EQ(inBlocks.status(), expectedStatus[s++]);
        }
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(got, expected);
        EXPECT_GT(rms(got), 100.0);
    }
}

// Cut into blocks of random sizes, every program of the chip's figures still gives the chip's
// own samples: an expectation made by the chip, not by this code.
TEST(Opl2Blocks, AnyCuttingGivesTheChipsSamples) {
    for (unsigned seed : {4u, 5u}) {
        std::mt19937 random(seed);
        for (const opl2figures::Probe& p : opl2figures::kProbes) {
            SCOPED_TRACE(::testing::Message() << p.name << ", cutting " << seed);
            const auto out = opl2figures::playInBlocks(p.writes, p.figures.back().sample + 1,
                                                       [&] { return size_t(1 + random() % 70); });
            for (const auto& f : p.figures) ASSERT_EQ(out[f.sample], f.value) << f.sample;
        }
    }
}

}  // namespace
