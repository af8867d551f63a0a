// The OPL2 on the I/O bus: register writes land on the sample their time falls in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "vpc/devices/opl2/opl2_device.h"
#include "vpc/opl2_test_support.h"

namespace {

using namespace opl2test;
using vpc::kOplSamplePeriod;
using vpc::Opl2Device;
using vpc::Time;

void deviceWrite(Opl2Device& dev, uint8_t reg, uint8_t value, Time t) {
    dev.portOut(Opl2Device::kAddressPort, reg, t);
    dev.portOut(Opl2Device::kDataPort, value, t);
}

// A voice that sounds at once when keyed (attack rate 15), programmed at time 0.
const std::vector<std::pair<uint8_t, uint8_t>> kVoice = {
    {0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x00}, {0x20, 0x21},
    {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x00}, {0xC0, 0x00}, {0xA0, 0x41}};

TEST(Opl2Device, SampleTimesAreMultiplesOfTwentyFourPitClocks) {
    EXPECT_EQ(kOplSamplePeriod, 24 * vpc::kUnitsPerPitClock);
    // 72 master clocks of 3,579,545 Hz against 24 PIT clocks of 1,193,182 Hz: the same time to
    // within the rounding of the two published rates.
    EXPECT_NEAR(72.0 / 3579545.0, 24.0 / vpc::kPitRate_hz, 1e-11);
    Opl2Device dev;
    EXPECT_EQ(dev.samplesRendered(), 0u);
    dev.advanceTo(0);
    EXPECT_EQ(dev.samplesRendered(), 1u) << "sample 0 is at time 0";
    dev.advanceTo(kOplSamplePeriod - 1);
    EXPECT_EQ(dev.samplesRendered(), 1u);
    dev.advanceTo(kOplSamplePeriod);
    EXPECT_EQ(dev.samplesRendered(), 2u);
    dev.advanceTo(100 * kOplSamplePeriod + 5);
    EXPECT_EQ(dev.samplesRendered(), 101u);
    dev.advanceTo(50 * kOplSamplePeriod);  // the past: nothing to do
    EXPECT_EQ(dev.samplesRendered(), 101u);
    std::vector<int16_t> out;
    dev.takeSamples(out);
    EXPECT_EQ(out.size(), 101u);
    dev.takeSamples(out);
    EXPECT_EQ(out.size(), 101u) << "taken samples are not handed out twice";
}

struct WriteTimeCase {
    uint64_t sample;  // the key-on's time falls in this sample's period...
    Time into;        // ...this far into it
};

class Opl2DeviceWriteTime : public ::testing::TestWithParam<WriteTimeCase> {};

TEST_P(Opl2DeviceWriteTime, KeyOnIsHeardFromTheSecondSample) {
    const WriteTimeCase c = GetParam();
    const Time t = c.sample * kOplSamplePeriod + c.into;
    Opl2Device dev;
    for (const auto& [reg, value] : kVoice) deviceWrite(dev, reg, value, 0);
    deviceWrite(dev, 0xB0, 0x32, t);  // key on, block 4
    dev.advanceTo(t + 500 * kOplSamplePeriod);
    std::vector<int16_t> out;
    dev.takeSamples(out);

    // The same writes applied to a bare chip between samples: every sample up to and including
    // `sample` is made before the key-on.
    vpc::Opl2Chip chip;
    std::vector<int16_t> expected(1);
    expected[0] = chip.generateSample();  // the first write at time 0 renders sample 0 first
    for (const auto& [reg, value] : kVoice) chip.writeRegister(reg, value);
    if (c.sample > 0) {
        auto before = render(chip, c.sample);
        expected.insert(expected.end(), before.begin(), before.end());
    }
    chip.writeRegister(0xB0, 0x32);
    auto after = render(chip, out.size() - expected.size());
    expected.insert(expected.end(), after.begin(), after.end());

    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);
    // Before the key-on the channel's silent operators give 0 or -1; the sample after the write
    // starts the attack (phase 0, still at full attenuation), the one after that is heard.
    for (uint64_t k = 0; k <= c.sample; ++k) ASSERT_LE(std::abs(out[k]), 1) << "sample " << k;
    EXPECT_EQ(out[c.sample + 1], 0);
    EXPECT_GT(out[c.sample + 2], 100) << "the note is heard on the second sample after the write";
}

INSTANTIATE_TEST_SUITE_P(Times, Opl2DeviceWriteTime,
                         ::testing::Values(WriteTimeCase{0, 0}, WriteTimeCase{1, 0},
                                           WriteTimeCase{7, 1},
                                           WriteTimeCase{7, kOplSamplePeriod / 2},
                                           WriteTimeCase{7, kOplSamplePeriod - 1},
                                           WriteTimeCase{49716, 3}));

TEST(Opl2Device, AddressWritesLatchStatusReadsRenderFirst) {
    Opl2Device dev;
    dev.portOut(Opl2Device::kAddressPort, 0x02, 40 * kOplSamplePeriod);
    EXPECT_EQ(dev.samplesRendered(), 0u) << "selecting a register changes nothing audible";
    EXPECT_EQ(dev.addressLatch(), 0x02);
    dev.portOut(Opl2Device::kDataPort, 0xFE, 0);  // timer 1: two counts of 4 samples
    deviceWrite(dev, 0x04, 0x01, 0);              // start it
    EXPECT_EQ(dev.portIn(Opl2Device::kAddressPort, 2 * kOplSamplePeriod), 0x00);
    EXPECT_EQ(dev.portIn(Opl2Device::kAddressPort, 12 * kOplSamplePeriod), 0xC0);
    EXPECT_EQ(dev.samplesRendered(), 13u);
    EXPECT_EQ(dev.portIn(Opl2Device::kDataPort, 12 * kOplSamplePeriod), 0xFF);
}

}  // namespace
