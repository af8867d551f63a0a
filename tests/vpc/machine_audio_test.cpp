// The machine's sound stream: device output mixed at the virtual time of the writes that made it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/collect_audio.h"
#include "support/program_harness.h"

namespace {

void opl(uint8_t reg, uint8_t value) {
    pc::portOut(0x388, reg);
    pc::portOut(0x389, value);
}

TEST(MachineAudio, AnFmNoteSoundsFromTheSampleOfItsKeyOn) {
    testing_support::ProgramHarness h;
    h.board.soundBlaster = false;  // the synthesizer alone
    testing_support::CollectAudio sink;
    h.beforeRun = [&](vpc::Machine& m) { m.setAudioSink(&sink); };
    vpc::Time keyOn = 0;
    h.run([&](vpc::Machine& m) {
        opl(0x20, 0x01);  // modulator: multiplier 1
        opl(0x23, 0x01);  // carrier: multiplier 1
        opl(0x40, 0x3F);  // modulator silent
        opl(0x43, 0x00);  // carrier loudest
        opl(0x63, 0xF0);  // carrier: fastest attack
        opl(0x83, 0x00);
        opl(0xA0, 0x44);
        while (m.now() < vpc::fromMicroseconds(50000)) pc::busyLoop(100);
        opl(0xB0, 0x32);  // key on, block 4
        keyOn = m.now();
        while (m.now() < vpc::fromMicroseconds(150000)) pc::busyLoop(100);
    });
    const size_t first = size_t(keyOn / vpc::kAudioSamplePeriod) + 1;
    ASSERT_GT(sink.samples.size(), first + 2000);
    double before = 0, after = 0;
    for (size_t i = 0; i < first; ++i) before += std::abs(sink.samples[i]);
    for (size_t i = first; i < first + 2000; ++i) after += std::abs(sink.samples[i]);
    EXPECT_EQ(before, 0);
    EXPECT_GT(after / 2000, 1000);
    // The stream covers the run sample for sample.
    EXPECT_EQ(sink.samples.size(), size_t(h.machine().now() / vpc::kAudioSamplePeriod) + 1);
}

}  // namespace
