// The Sound Blaster's DSP as a program sees it through its ports: reset and its answer, the
// write buffer, commands with answers, DMA output into the machine's sound and its interrupt.
#include "vpc/devices/sound_blaster/sound_blaster.h"

#include <gtest/gtest.h>

#include "support/sound_blaster_rig.h"
#include "support/voice_file.h"
#include "vpc/pc_binding.h"

namespace {

using testing_support::SoundBlasterRig;
using vpc::Time;

constexpr uint32_t kBuffer = 0x70000;  // free memory above the program

uint8_t in(uint16_t port) {
    return pc::portIn(port);
}
void wait_us(vpc::Machine& m, uint64_t us) {
    const Time end = m.now() + vpc::fromMicroseconds(us);
    while (m.now() < end) pc::busyLoop(1);
}
void dsp(uint8_t byte) {
    while (in(0x22C) & 0x80) {
    }
    pc::portOut(0x22C, byte);
}
bool resetDsp(vpc::Machine& m) {
    pc::portOut(0x226, 1);
    wait_us(m, 5);
    pc::portOut(0x226, 0);
    for (int i = 0; i < 1000; ++i) {
        if ((in(0x22E) & 0x80) && in(0x22A) == 0xAA) return true;
    }
    return false;
}

// IRQ 7 handlers of the tests.
int gIrqs = 0;
Time gIrqAt = 0;
void acknowledgingHandler() {
    ++gIrqs;
    gIrqAt = vpc::PcBinding::machine().now();
    in(0x22E);
    pc::endOfInterrupt();
}
void forgetfulHandler() {  // never tells the DSP
    ++gIrqs;
    pc::endOfInterrupt();
}
void openIrq7(pc::InterruptHandler handler) {
    gIrqs = 0;
    pc::dosSetVector(0x0F, pc::handlerAddress(handler));
    pc::portOut(0x21, uint8_t(in(0x21) & ~0x80));
}

// When the DSP ended its output and raised its interrupt.
Time endOfOutput(SoundBlasterRig& rig) {
    for (const auto& e : rig.events()) {
        if (e.ev == "sb_end") return e.t;
    }
    return 0;
}

void programDma(uint32_t physical, uint32_t count) {
    pc::portOut(0x0A, 0x05);
    pc::portOut(0x0C, 0);
    pc::portOut(0x0B, 0x49);
    pc::portOut(0x02, uint8_t(physical));
    pc::portOut(0x02, uint8_t(physical >> 8));
    pc::portOut(0x83, uint8_t(physical >> 16));
    pc::portOut(0x03, uint8_t(count - 1));
    pc::portOut(0x03, uint8_t((count - 1) >> 8));
    pc::portOut(0x0A, 0x01);
}

void startOutput(uint8_t tc, uint32_t count) {
    dsp(0x40);
    dsp(tc);
    dsp(0x14);
    dsp(uint8_t(count - 1));
    dsp(uint8_t((count - 1) >> 8));
}

TEST(SoundBlaster, AnswersItsResetAfterTheDocumentedDelay) {
    SoundBlasterRig rig;
    Time pulseEnd = 0, answered = 0;
    bool earlyData = true;
    rig.run([&](vpc::Machine& m) {
        pc::portOut(0x226, 1);
        wait_us(m, 3);
        pc::portOut(0x226, 0);
        pulseEnd = m.now();
        earlyData = in(0x22E) & 0x80;
        while (!(in(0x22E) & 0x80) && m.now() < pulseEnd + vpc::fromMicroseconds(1000)) {
        }
        answered = m.now();
        EXPECT_EQ(in(0x22A), 0xAA);
        EXPECT_FALSE(in(0x22E) & 0x80);  // the buffer is empty again
    });
    EXPECT_FALSE(earlyData);
    EXPECT_GE(answered - pulseEnd, vpc::fromMicroseconds(100));
    EXPECT_LE(answered - pulseEnd, vpc::fromMicroseconds(103));
}

TEST(SoundBlaster, ATooShortResetPulseGetsNoAnswerAndCommandsWaitForIt) {
    SoundBlasterRig rig;
    rig.run([&](vpc::Machine& m) {
        pc::portOut(0x226, 1);
        pc::portOut(0x226, 0);  // one port access later: about 1 us
        wait_us(m, 1000);
        EXPECT_FALSE(in(0x22E) & 0x80);
        EXPECT_TRUE(in(0x22C) & 0x80);  // not taking commands
        pc::portOut(0x22C, 0xE1);
        EXPECT_FALSE(in(0x22E) & 0x80);
        EXPECT_TRUE(resetDsp(m));
        dsp(0xE1);
        wait_us(m, 10);
        EXPECT_EQ(in(0x22A), vpc::SoundBlaster::kVersionMajor);
    });
    EXPECT_EQ(rig.sb->writesLost(), 1u);
}

TEST(SoundBlaster, NothingAnswersWithoutTheCard) {
    SoundBlasterRig rig;
    rig.card = false;
    rig.run([&](vpc::Machine& m) {
        EXPECT_FALSE(resetDsp(m));
        for (uint16_t p = 0x220; p <= 0x22F; ++p) EXPECT_EQ(in(p), 0xFF) << p;
    });
}

TEST(SoundBlaster, AByteWrittenWhileTheDspIsBusyIsLost) {
    SoundBlasterRig rig;
    rig.run([&](vpc::Machine& m) {
        ASSERT_TRUE(resetDsp(m));
        pc::portOut(0x22C, 0xD1);
        pc::portOut(0x22C, 0xD3);  // without waiting for the write buffer
        wait_us(m, 10);
    });
    EXPECT_EQ(rig.sb->writesLost(), 1u);
    EXPECT_TRUE(rig.sb->speakerOn());
}

TEST(SoundBlaster, CommandsWithAnswers) {
    struct Case {
        std::vector<uint8_t> commands;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        {{0xE1}, {vpc::SoundBlaster::kVersionMajor, vpc::SoundBlaster::kVersionMinor}},
        {{0xD8}, {0x00}},
        {{0xD1, 0xD8}, {0xFF}},
        {{0xD1, 0xD3, 0xD8}, {0x00}},
        {{0x40, 0xD8, 0xD8}, {0x00}},  // 0xD8 as the time constant's data byte
    };
    for (const Case& c : cases) {
        SoundBlasterRig rig;
        std::vector<uint8_t> got;
        rig.run([&](vpc::Machine& m) {
            ASSERT_TRUE(resetDsp(m));
            for (uint8_t b : c.commands) dsp(b);
            wait_us(m, 10);
            while (in(0x22E) & 0x80) got.push_back(in(0x22A));
        });
        EXPECT_EQ(got, c.answer);
    }
}

TEST(SoundBlaster, DmaOutputPlaysEachByteForOnePeriodThenRaisesIrq7) {
    SoundBlasterRig rig;
    const auto samples = testing_support::distinctSamples(200);
    Time start = 0;
    rig.run([&](vpc::Machine& m) {
        for (size_t i = 0; i < samples.size(); ++i) m.memory()[kBuffer + uint32_t(i)] = samples[i];
        ASSERT_TRUE(resetDsp(m));
        openIrq7(acknowledgingHandler);
        dsp(0xD1);
        programDma(kBuffer, uint32_t(samples.size()));
        dsp(0x40);
        dsp(156);  // 100 us a sample
        dsp(0x14);
        dsp(uint8_t(samples.size() - 1));
        dsp(0);  // the length's high byte starts the output
        start = m.now();
        wait_us(m, 30000);
    });
    ASSERT_EQ(gIrqs, 1);
    EXPECT_EQ(endOfOutput(rig) - start, vpc::fromMicroseconds(200 * 100));
    // Output sample j lies at j * 24 PIT clocks; the DAC byte it hears is the one of the period
    // it falls in.
    const auto& out = rig.audio.samples;
    int checked = 0;
    for (size_t j = 0; j < out.size(); ++j) {
        const Time t = Time(j) * vpc::kAudioSamplePeriod;
        int expected = 0;  // before the output the DAC rests at 128
        if (t >= start) {
            const uint64_t k = vpc::toMicroseconds(t - start) / 100;
            // Too close to a period boundary to tell by microseconds: skip.
            const uint64_t us = vpc::toMicroseconds(t - start);
            if (us % 100 == 0 || us % 100 == 99) continue;
            expected = (int(samples[std::min<uint64_t>(k, samples.size() - 1)]) - 128) *
                       vpc::SoundBlaster::kDacStep;
            ++checked;
        }
        ASSERT_EQ(out[j], expected) << "output sample " << j;
    }
    EXPECT_GT(checked, 900);
}

TEST(SoundBlaster, TheSpeakerSwitchesTheDacOffAndOn) {
    SoundBlasterRig rig;
    Time on = 0, off = 0;
    rig.run([&](vpc::Machine& m) {
        ASSERT_TRUE(resetDsp(m));
        dsp(0x10);
        dsp(200);  // direct output: the DAC holds 200
        wait_us(m, 1000);
        dsp(0xD1);
        on = m.now();
        wait_us(m, 1000);
        dsp(0xD3);
        off = m.now();
        wait_us(m, 1000);
    });
    const auto& out = rig.audio.samples;
    for (size_t j = 0; j < out.size(); ++j) {
        const Time t = Time(j) * vpc::kAudioSamplePeriod;
        const bool heard = t >= on + vpc::kAudioSamplePeriod && t + vpc::kAudioSamplePeriod < off;
        const bool silent = t < on || t > off;
        if (heard) {
            ASSERT_EQ(out[j], 72 * vpc::SoundBlaster::kDacStep) << j;
        }
        if (silent) {
            ASSERT_EQ(out[j], 0) << j;
        }
    }
}

TEST(SoundBlaster, AnUnacknowledgedInterruptHidesTheNext) {
    for (bool acknowledge : {true, false}) {
        SCOPED_TRACE(acknowledge ? "acknowledged" : "not acknowledged");
        SoundBlasterRig rig;
        rig.run([&](vpc::Machine& m) {
            ASSERT_TRUE(resetDsp(m));
            openIrq7(acknowledge ? acknowledgingHandler : forgetfulHandler);
            for (int round = 0; round < 2; ++round) {
                programDma(kBuffer, 10);
                startOutput(206, 10);
                wait_us(m, 2000);
            }
        });
        EXPECT_EQ(gIrqs, acknowledge ? 2 : 1);
    }
}

TEST(SoundBlaster, AMaskedChannelStallsTheOutputUntilItOpens) {
    SoundBlasterRig rig;
    Time opened = 0;
    rig.run([&](vpc::Machine& m) {
        m.memory()[kBuffer] = 10;
        m.memory()[kBuffer + 1] = 20;
        ASSERT_TRUE(resetDsp(m));
        openIrq7(acknowledgingHandler);
        programDma(kBuffer, 2);
        pc::portOut(0x0A, 0x05);  // masked again
        startOutput(156, 2);
        wait_us(m, 5000);
        EXPECT_EQ(gIrqs, 0);
        EXPECT_EQ(rig.sb->dacLevel(), 128);
        pc::portOut(0x0A, 0x01);
        opened = m.now();
        wait_us(m, 1000);
        EXPECT_EQ(rig.sb->dacLevel(), 20);
    });
    ASSERT_EQ(gIrqs, 1);
    // The stalled output asks again once a period: two periods and the end after the opening.
    EXPECT_GT(endOfOutput(rig), opened + vpc::fromMicroseconds(200));
    EXPECT_LE(endOfOutput(rig), opened + vpc::fromMicroseconds(300));
}

TEST(SoundBlaster, HaltAndContinueHoldTheOutputWhereItWas) {
    SoundBlasterRig rig;
    Time started = 0, halted = 0, resumed = 0;
    rig.run([&](vpc::Machine& m) {
        for (uint32_t i = 0; i < 100; ++i) m.memory()[kBuffer + i] = uint8_t(i + 1);
        ASSERT_TRUE(resetDsp(m));
        openIrq7(acknowledgingHandler);
        programDma(kBuffer, 100);
        startOutput(156, 100);
        started = m.now();
        wait_us(m, 4050);
        dsp(0xD0);
        halted = m.now();
        const uint8_t level = rig.sb->dacLevel();
        wait_us(m, 20000);
        EXPECT_EQ(rig.sb->dacLevel(), level);
        EXPECT_EQ(gIrqs, 0);
        dsp(0xD4);
        resumed = m.now();
        wait_us(m, 20000);
    });
    ASSERT_EQ(gIrqs, 1);
    // 100 periods in all, about 41 before the halt.
    const Time played = (halted - started) + (endOfOutput(rig) - resumed);
    EXPECT_NEAR(double(vpc::toMicroseconds(played)), 10000.0, 200.0);
    EXPECT_EQ(rig.sb->dacLevel(), 100);
}

TEST(SoundBlaster, SilenceRestsTheDacAndEndsWithTheInterrupt) {
    SoundBlasterRig rig;
    Time start = 0;
    rig.run([&](vpc::Machine& m) {
        ASSERT_TRUE(resetDsp(m));
        openIrq7(acknowledgingHandler);
        dsp(0x10);
        dsp(30);
        dsp(0x40);
        dsp(206);  // 50 us a sample
        dsp(0x80);
        dsp(99);
        dsp(0);
        start = m.now();
        EXPECT_EQ(rig.sb->dacLevel(), 128);
        wait_us(m, 10000);
    });
    ASSERT_EQ(gIrqs, 1);
    EXPECT_EQ(endOfOutput(rig) - start, vpc::fromMicroseconds(100 * 50));
}

}  // namespace

namespace {

// The DMA takes each byte at its own time: memory changed while the output runs is heard where
// the output has not yet reached it.
TEST(SoundBlaster, EachByteIsReadFromMemoryAtItsOwnTime) {
    SoundBlasterRig rig;
    rig.run([&](vpc::Machine& m) {
        for (uint32_t i = 0; i < 100; ++i) m.memory()[kBuffer + i] = 50;
        ASSERT_TRUE(resetDsp(m));
        openIrq7(acknowledgingHandler);
        dsp(0xD1);
        programDma(kBuffer, 100);
        startOutput(156, 100);  // 100 us a sample
        wait_us(m, 5020);       // about 50 samples in
        for (uint32_t i = 0; i < 100; ++i) pc::pokeb(pc::FarPtr{uint16_t(i), kBuffer >> 4}, 220);
        wait_us(m, 6000);
    });
    ASSERT_EQ(gIrqs, 1);
    int early = 0, late = 0;
    const size_t end = size_t(endOfOutput(rig) / vpc::kAudioSamplePeriod);
    for (size_t j = 0; j < end; ++j) {
        early += rig.audio.samples[j] == (50 - 128) * vpc::SoundBlaster::kDacStep;
        late += rig.audio.samples[j] == (220 - 128) * vpc::SoundBlaster::kDacStep;
    }
    // About 50 periods each, of 4.97 output samples.
    EXPECT_NEAR(early, 50 * 4.97, 8);
    EXPECT_NEAR(late, 50 * 4.97, 8);
}

}  // namespace
