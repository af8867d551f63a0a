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

// The voice is written one register every 2 samples, as the chip can take them; the key-on lands
// before the sample after its time.
TEST_P(Opl2DeviceWriteTime, KeyOnIsHeardFromTheSecondSample) {
    const WriteTimeCase c = GetParam();
    const Time t = (40 + c.sample) * kOplSamplePeriod + c.into;
    Opl2Device dev;
    for (size_t i = 0; i < kVoice.size(); ++i) {
        deviceWrite(dev, kVoice[i].first, kVoice[i].second, Time(2 * i) * kOplSamplePeriod);
    }
    deviceWrite(dev, 0xB0, 0x32, t);  // key on, block 4
    dev.advanceTo(t + 500 * kOplSamplePeriod);
    std::vector<int16_t> out;
    dev.takeSamples(out);

    // The same writes applied to a bare chip between samples: write i before sample 2i + 1.
    vpc::Opl2Chip chip;
    std::vector<int16_t> expected;
    for (const auto& [reg, value] : kVoice) {
        auto before = render(chip, 2 * (expected.size() / 2) + 1 - expected.size());
        expected.insert(expected.end(), before.begin(), before.end());
        chip.writeRegister(reg, value);
        auto gap = render(chip, 1);
        expected.insert(expected.end(), gap.begin(), gap.end());
    }
    const uint64_t landing = 40 + c.sample + 1;
    auto quiet = render(chip, landing - expected.size());
    expected.insert(expected.end(), quiet.begin(), quiet.end());
    chip.writeRegister(0xB0, 0x32);
    auto after = render(chip, out.size() - expected.size());
    expected.insert(expected.end(), after.begin(), after.end());

    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);
    // Before the key-on the channel is silent; the sample it lands before starts the attack
    // (still at full attenuation), the one after that is heard.
    for (uint64_t k = 0; k <= landing; ++k) ASSERT_EQ(out[k], 0) << "sample " << k;
    EXPECT_GT(out[landing + 1], 100) << "the note is heard on the second sample after the write";
}

INSTANTIATE_TEST_SUITE_P(Times, Opl2DeviceWriteTime,
                         ::testing::Values(WriteTimeCase{0, 0}, WriteTimeCase{1, 0},
                                           WriteTimeCase{7, 1},
                                           WriteTimeCase{7, kOplSamplePeriod / 2},
                                           WriteTimeCase{7, kOplSamplePeriod - 1},
                                           WriteTimeCase{49716, 3}));

// The chip takes at most one register every 2 samples: a write that comes sooner waits for its
// turn, so two writes in one sample land 2 samples apart, and a third soon after waits behind.
TEST(Opl2Device, WritesTooCloseTogetherWaitTheirTurn) {
    struct Case {
        Time second;     // the key-on's time, after the F-number written at sample 100's time
        uint64_t heard;  // the first sample heard
    };
    for (const Case& c : {Case{100 * kOplSamplePeriod, 104},
                          Case{100 * kOplSamplePeriod + kOplSamplePeriod - 1, 104},
                          Case{101 * kOplSamplePeriod, 104}, Case{102 * kOplSamplePeriod, 104},
                          Case{103 * kOplSamplePeriod, 105}}) {
        Opl2Device dev;
        for (size_t i = 0; i + 1 < kVoice.size(); ++i) {
            deviceWrite(dev, kVoice[i].first, kVoice[i].second, Time(2 * i) * kOplSamplePeriod);
        }
        deviceWrite(dev, 0xA0, 0x41, 100 * kOplSamplePeriod);  // lands before sample 101
        deviceWrite(dev, 0xB0, 0x32, c.second);
        dev.advanceTo(200 * kOplSamplePeriod);
        std::vector<int16_t> out;
        dev.takeSamples(out);
        for (uint64_t k = 0; k < c.heard; ++k) ASSERT_EQ(out[k], 0) << "sample " << k;
        EXPECT_GT(out[c.heard], 100) << "key-on at time " << c.second;
    }
}

TEST(Opl2Device, AddressWritesLatchStatusReadsRenderFirst) {
    Opl2Device dev;
    dev.portOut(Opl2Device::kAddressPort, 0x02, 40 * kOplSamplePeriod);
    EXPECT_EQ(dev.samplesRendered(), 0u) << "selecting a register changes nothing audible";
    // The latched address takes the data write: timer 1 (register 2) overflows at 8 samples, as
    // the status at 12 shows; latched elsewhere, timer 1 would count 256 and not be due yet.
    dev.portOut(Opl2Device::kDataPort, 0xFE, 0);  // timer 1: two counts of 4 samples
    deviceWrite(dev, 0x04, 0x01, 0);              // start it
    EXPECT_EQ(dev.portIn(Opl2Device::kAddressPort, 2 * kOplSamplePeriod), 0x00);
    EXPECT_EQ(dev.portIn(Opl2Device::kAddressPort, 12 * kOplSamplePeriod), 0xC0);
    EXPECT_EQ(dev.samplesRendered(), 13u);
    EXPECT_EQ(dev.portIn(Opl2Device::kDataPort, 12 * kOplSamplePeriod), 0xFF);
}

}  // namespace
