// The model must make the chip's own samples (tests/vpc/opl2_chip_figures.h).
#include <gtest/gtest.h>

#include "vpc/opl2_chip_figures.h"

namespace {

using opl2figures::Figure;
using opl2figures::Probe;

class Opl2ChipFigures : public ::testing::TestWithParam<Probe> {};

TEST_P(Opl2ChipFigures, ModelMakesTheChipsSamples) {
    const Probe& p = GetParam();
    const auto out = opl2figures::play(p.writes, p.figures.back().sample + 1);
    for (const Figure& f : p.figures) EXPECT_EQ(out[f.sample], f.value) << "sample " << f.sample;
}

INSTANTIATE_TEST_SUITE_P(Probes, Opl2ChipFigures, ::testing::ValuesIn(opl2figures::kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
