// The speech driver on the virtual PC with and without a Sound Blaster: initialisation, the
// status word, starting, stopping and terminating output, the DMA split at 64 KiB pages and the
// card's interrupt.
#include "drivers/ctvoice/ctvoice.h"

#include <gtest/gtest.h>

#include "ctvoice_test_support.h"
#include "vpc/profile.h"

namespace {

using namespace ctvoice_test;
using testing_support::distinctSamples;
using testing_support::SoundBlasterRig;
using testing_support::VoiceFile;

// A rig whose blockVoices holds `file` at offset 0.
void putVoices(SoundBlasterRig& rig, const std::vector<uint8_t>& bytes, size_t size = 0) {
    auto& block = rig.harness.pack.blocks[assets::blockVoices];
    block = bytes;
    if (block.size() < size) block.resize(size, 0);
}

int portWrites(SoundBlasterRig& rig, uint16_t first, uint16_t last, Time from = 0) {
    int n = 0;
    for (const auto& e : rig.events()) {
        if (e.ev == "port_out" && e.t > from && e.num("port") >= first && e.num("port") <= last) {
            ++n;
        }
    }
    return n;
}

TEST(CtVoice, InitialisesWithTheCardAndRefusesEverythingWithout) {
    for (bool card : {true, false}) {
        SCOPED_TRACE(card ? "card" : "no card");
        SoundBlasterRig rig;
        rig.card = card;
        putVoices(rig, VoiceFile(false).sound(156, distinctSamples(50)).terminator().bytes);
        uint16_t result = 0xAAAA;
        pc::FarProc vectorBefore, vectorAfter;
        uint8_t maskAfter = 0;
        uint16_t statusAfterHandOver = 0, statusWhilePlaying = 0;
        Time afterInit = 0;
        rig.run([&](vpc::Machine& m) {
            vectorBefore = pc::dosGetVector(0x0F);
            voiceStatus() = 0x5555;
            result = call(drivers::ctVoiceInitialise);
            vectorAfter = pc::dosGetVector(0x0F);
            maskAfter = pc::portIn(0x21);
            call(drivers::ctVoiceSetStatusWord, 0, show::dsPtr(&show::ds().voice.voiceStatus));
            statusAfterHandOver = voiceStatus();
            call(drivers::ctVoiceSpeaker, 1);
            afterInit = m.now();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            statusWhilePlaying = voiceStatus();
            waitUs(m, 10000);
            call(drivers::ctVoiceTerminate);
        });
        if (card) {
            EXPECT_EQ(result, 0);
            // One sample by DMA, ended (with the interrupt it raised) before the call returned.
            const auto all = allOutputs(rig);
            ASSERT_GE(all.size(), 2u);
            EXPECT_TRUE(all[0].dma);
            EXPECT_EQ(all[0].length, 1);
            EXPECT_GT(startupTransferEnd(rig), all[0].t);
            EXPECT_LT(startupTransferEnd(rig), afterInit);
            EXPECT_EQ(vectorAfter, rig.harness.machine().handlerAddress(drivers::ctVoiceInterrupt));
            EXPECT_EQ(maskAfter & 0x80, 0);
            EXPECT_EQ(statusAfterHandOver, 0);
            EXPECT_EQ(statusWhilePlaying, 0xFFFF);
            EXPECT_EQ(outputs(rig).size(), 1u);
        } else {
            EXPECT_NE(result, 0);
            EXPECT_EQ(vectorAfter, vectorBefore);
            EXPECT_EQ(maskAfter & 0x80, 0x80);
            EXPECT_EQ(statusAfterHandOver, 0x5555);  // the call had no effect
            EXPECT_EQ(statusWhilePlaying, 0x5555);
            EXPECT_EQ(portWrites(rig, 0x00, 0xFF, afterInit), 0);  // no DMA, no mask
            EXPECT_EQ(portWrites(rig, 0x220, 0x22F, afterInit), 0);
        }
    }
}

TEST(CtVoice, TheStatusWordIsSetExactlyWhileTheClipPlays) {
    SoundBlasterRig rig;
    const auto samples = distinctSamples(300);
    putVoices(rig, VoiceFile(false).sound(206, samples).terminator().bytes);  // 50 us a sample
    Time started = 0, silent = 0;
    std::vector<std::pair<Time, uint16_t>> seen;
    rig.run([&](vpc::Machine& m) {
        voice::initVoice();
        EXPECT_EQ(voiceStatus(), 0);
        waitUs(m, 1000);
        EXPECT_EQ(voiceStatus(), 0);
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        started = m.now();
        silent = waitForSilence(m, 100000);
        waitUs(m, 5000);
        EXPECT_EQ(voiceStatus(), 0);  // and stays so, without any call
    });
    const auto out = outputs(rig);
    ASSERT_EQ(out.size(), 1u);
    const Time ends = out[0].t + vpc::fromMicroseconds(300 * 50);
    EXPECT_GE(silent, ends);
    EXPECT_LE(silent, ends + vpc::fromMicroseconds(50));  // the handler's own time
    EXPECT_LE(out[0].t - started, vpc::fromMicroseconds(50));
}

TEST(CtVoice, StartingWhilePlayingCutsTheClipAndStartsTheNewOneFromItsFirstSample) {
    for (bool stopFirst : {true, false}) {
        SCOPED_TRACE(stopFirst ? "stop, then start" : "start alone");
        SoundBlasterRig rig;
        const auto a = distinctSamples(400, 1);
        const auto b = distinctSamples(100, 2);
        VoiceFile file(false);
        file.sound(156, a).terminator();
        const uint16_t second = uint16_t(file.bytes.size());
        file.sound(206, b).terminator();
        putVoices(rig, file.bytes);
        Time cut = 0;
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            waitUs(m, 10000);  // a quarter of the first clip
            cut = m.now();
            if (stopFirst) call(drivers::ctVoiceStopOutput);
            call(drivers::ctVoiceStartOutput, 0, voices(second));
            EXPECT_EQ(voiceStatus(), 0xFFFF);
            waitForSilence(m, 100000);
            waitUs(m, 1000);
        });
        const auto out = outputs(rig);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_LE(out[1].t - cut, vpc::fromMicroseconds(100));
        EXPECT_EQ(heardLevels(rig.audio.samples, sampleIndex(out[1].t)), b);
        // What played before the cut is the first clip's beginning.
        const auto before = heardLevels(rig.audio.samples, 0, sampleIndex(out[1].t));
        ASSERT_GT(before.size(), 90u);
        ASSERT_LT(before.size(), 110u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), a.begin()));
        EXPECT_EQ(eventTimes(rig, "sb_end").size(), 1u);  // only the second ran to its end
    }
}

TEST(CtVoice, StopWithoutOutputDoesNothingAndStopDuringOutputSilencesAtOnce) {
    SoundBlasterRig rig;
    putVoices(rig, VoiceFile(false).sound(156, distinctSamples(400)).terminator().bytes);
    Time idleStop = 0, stopped = 0;
    rig.run([&](vpc::Machine& m) {
        voice::initVoice();
        idleStop = m.now();
        call(drivers::ctVoiceStopOutput);
        EXPECT_EQ(voiceStatus(), 0);
        EXPECT_EQ(portWrites(rig, 0x00, 0x3FF, idleStop), 0);
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        waitUs(m, 5000);
        call(drivers::ctVoiceStopOutput);
        stopped = m.now();
        EXPECT_EQ(voiceStatus(), 0);
        EXPECT_FALSE(rig.sb->outputRunning());
        waitUs(m, 50000);
        EXPECT_EQ(voiceStatus(), 0);
    });
    // After the stop the DAC holds one level: nothing more is played.
    EXPECT_LE(heardLevels(rig.audio.samples, sampleIndex(stopped) + 1).size(), 1u);
    EXPECT_TRUE(eventTimes(rig, "sb_end").empty());
}

// A clip whose samples cross a 64 KiB physical page: two transfers, every sample heard once.
TEST(CtVoice, ATransferThatCrossesA64KiBPageIsSplitThere) {
    SoundBlasterRig rig;
    putVoices(rig, {}, 0x10000);
    const auto samples = distinctSamples(300);
    std::vector<int64_t> pages;
    rig.run([&](vpc::Machine& m) {
        const uint32_t blockStart = uint32_t(show::ds().blockSegment[assets::blockVoices]) * 16;
        const uint32_t boundary = 0x10000 - (blockStart & 0xFFFF);  // offset of the next page
        ASSERT_LT(boundary, 0x10000u);
        ASSERT_GT(boundary, 200u);
        // 120 samples before the page's end, 180 after.
        const uint32_t at = boundary - 120 - 6;
        const auto bytes = VoiceFile(false).sound(206, samples).terminator().bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            m.memory()[blockStart + at + uint32_t(i)] = bytes[i];
        voice::initVoice();
        call(drivers::ctVoiceStartOutput, 0, voices(uint16_t(at)));
        waitForSilence(m, 100000);
        waitUs(m, 1000);
    });
    const auto out = outputs(rig);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].length, 120);
    EXPECT_EQ(out[1].length, 180);
    for (const auto& e : rig.events()) {
        if (e.ev == "port_out" && e.num("port") == 0x83 && e.t > startupTransferEnd(rig)) {
            pages.push_back(e.num("value"));
        }
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], pages[0] + 1);
    EXPECT_EQ(heardLevels(rig.audio.samples), samples);
    // The second piece follows the first within a sample period.
    EXPECT_LE(out[1].t - out[0].t - vpc::fromMicroseconds(120 * 50), vpc::fromMicroseconds(50));
}

TEST(CtVoice, TheCardsInterruptWaitsWhileInterruptsAreOff) {
    SoundBlasterRig rig;
    const auto first = distinctSamples(100, 3);
    const auto second = distinctSamples(100, 4);
    putVoices(rig, VoiceFile(false).sound(156, first).continuation(second).terminator().bytes);
    Time on = 0;
    rig.run([&](vpc::Machine& m) {
        voice::initVoice();
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        waitUs(m, 9000);
        pc::interruptsOff();  // as the tick handler runs
        waitUs(m, 5000);      // the first piece ends meanwhile
        EXPECT_EQ(outputs(rig).size(), 1u);
        EXPECT_EQ(voiceStatus(), 0xFFFF);
        pc::interruptsOn();
        on = m.now();
        EXPECT_EQ(outputs(rig).size(), 2u);
        waitForSilence(m, 100000);
        EXPECT_EQ(voiceStatus(), 0);
    });
    const auto out = outputs(rig);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_GE(out[1].t, on - vpc::fromMicroseconds(100));
    EXPECT_LE(out[1].t, on);
    EXPECT_EQ(heardLevels(rig.audio.samples), concat(first, second));
}

TEST(CtVoice, SilenceAndContinuationBlocksPlayInTheirPlace) {
    SoundBlasterRig rig;
    const auto a = distinctSamples(80, 5);
    const auto b = distinctSamples(60, 6);
    putVoices(rig, VoiceFile(false)
                       .sound(156, a)     // 100 us a sample
                       .silence(40, 206)  // 40 samples of 50 us
                       .continuation(b)   // at the first block's rate again
                       .terminator()
                       .bytes);
    Time silent = 0;
    rig.run([&](vpc::Machine& m) {
        voice::initVoice();
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        silent = waitForSilence(m, 100000);
    });
    const auto out = outputs(rig);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].dma && out[0].length == 80 && out[0].tc == 156);
    EXPECT_TRUE(!out[1].dma && out[1].length == 40 && out[1].tc == 206);
    EXPECT_TRUE(out[2].dma && out[2].length == 60 && out[2].tc == 156);
    EXPECT_EQ(heardLevels(rig.audio.samples), concat(a, b));
    // The rest between the two lasts the silence's 2 ms.
    const auto r = runs(rig.audio.samples);
    size_t rest = 0;
    for (size_t i = 1; i + 1 < r.size(); ++i) {
        if (r[i].level == 128 && r[i].first > sampleIndex(out[0].t)) {
            rest = r[i].length;
            break;
        }
    }
    EXPECT_NEAR(double(rest) * 24 / 1193182.0, 0.002, 0.0001);
    EXPECT_NEAR(vpc::toSeconds(silent - out[0].t), 0.008 + 0.002 + 0.006, 0.0002);
}

// What plays for files with the other block types; every case ends with the status word at 0.
TEST(CtVoice, RepeatsRatesMarkersAndRefusedBlocks) {
    const auto s = distinctSamples(40, 7);
    const auto t = distinctSamples(20, 8);
    struct Case {
        const char* what;
        VoiceFile file;
        std::vector<int64_t> tcs;  // of the DMA outputs, in order
        std::vector<uint8_t> heard;
    };
    const std::vector<Case> cases = {
        {"repeat once more",
         VoiceFile(false).repeat(1).sound(156, s).repeatEnd().sound(200, t).terminator(),
         {156, 156, 200},
         concat(concat(s, s), t)},
        {"repeat with count 0 plays once",
         VoiceFile(false).repeat(0).sound(156, s).repeatEnd().terminator(),
         {156},
         s},
        {"an empty endless loop ends",
         VoiceFile(false).repeat(0xFFFF).marker(1).repeatEnd().sound(156, s).terminator(),
         {156},
         s},
        {"markers and text are passed over",
         VoiceFile(false).marker(3).text("hello").sound(156, s).marker(4).terminator(),
         {156},
         s},
        {"extended block sets the rate of the next sound",
         VoiceFile(false).extended(0xC800, 0, 0).sound(100, s).sound(100, t).terminator(),
         {200, 100},
         concat(s, t)},
        {"sound at a stated rate",
         VoiceFile(false).soundAtRate(10000, 8, 1, 0, s).terminator(),
         {156},
         s},
        {"packed sound ends the output",
         VoiceFile(false).sound(156, s).sound(156, t, 1).sound(156, s).terminator(),
         {156},
         s},
        {"stereo ends the output",
         VoiceFile(false).sound(156, s).extended(0xC800, 0, 1).sound(156, t).terminator(),
         {156},
         s},
        {"16-bit sound ends the output",
         VoiceFile(false).soundAtRate(10000, 16, 1, 4, s).terminator(),
         {},
         {}},
        {"a continuation with no sound before",
         VoiceFile(false).continuation(s).terminator(),
         {},
         {}},
        {"a sound block too short for its header",
         VoiceFile(false).head(1, 1).raw({156}).terminator(),
         {},
         {}},
        {"an unknown block is passed over by its length",
         VoiceFile(false).head(0x42, 3).raw({1, 2, 3}).sound(156, s).terminator(),
         {156},
         s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundBlasterRig rig;
        putVoices(rig, c.file.bytes);
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            waitForSilence(m, 200000);
            EXPECT_EQ(voiceStatus(), 0);
        });
        std::vector<int64_t> tcs;
        for (const Output& o : outputs(rig)) {
            if (o.dma) tcs.push_back(o.tc);
        }
        EXPECT_EQ(tcs, c.tcs);
        EXPECT_EQ(heardLevels(rig.audio.samples), c.heard);
    }
}

// Voice data that runs off the end of its segment: nothing beyond the segment is played, the
// output ends and the status word returns to 0.
TEST(CtVoice, DataRunningPastItsSegmentEndsTheOutput) {
    const auto s = distinctSamples(40, 9);
    struct Case {
        const char* what;
        uint32_t at;  // where the blocks start in the 64 KiB block
        VoiceFile file;
        std::vector<uint8_t> heard;
    };
    const std::vector<Case> cases = {
        {"a sound block longer than what is left",
         0xFF00,
         VoiceFile(false).head(1, 0x200).raw({156, 0}),
         {}},
        {"a block header cut by the end", 0xFFFE, VoiceFile(false).raw({1, 0x10}), {}},
        {"a good block, then one that runs out", 0xFF00,
         VoiceFile(false).sound(156, s).head(2, 0x200), s},
        {"no terminator before the end", 0x10000 - 46, VoiceFile(false).sound(156, s), s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundBlasterRig rig;
        auto& block = rig.harness.pack.blocks[assets::blockVoices];
        block.assign(0x10000, 0);
        std::copy(c.file.bytes.begin(), c.file.bytes.end(), block.begin() + c.at);
        // What lies beyond: loud samples that must never be heard.
        rig.harness.pack.blocks[assets::blockBank].assign(0x1000, 0xF0);
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            call(drivers::ctVoiceStartOutput, 0, voices(uint16_t(c.at)));
            waitForSilence(m, 200000);
            EXPECT_EQ(voiceStatus(), 0);
            waitUs(m, 1000);
        });
        EXPECT_EQ(heardLevels(rig.audio.samples), c.heard);
        int64_t played = 0;
        for (const Output& o : outputs(rig)) played += o.length;
        EXPECT_EQ(played, int64_t(c.heard.size()));
    }
}

TEST(CtVoice, TerminateStopsSilencesAndGivesTheInterruptBack) {
    SoundBlasterRig rig;
    putVoices(rig, VoiceFile(false).sound(156, distinctSamples(400)).terminator().bytes);
    rig.run([&](vpc::Machine& m) {
        const pc::FarProc vector = pc::dosGetVector(0x0F);
        const uint8_t mask = pc::portIn(0x21);
        voice::initVoice();
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        waitUs(m, 5000);
        EXPECT_TRUE(rig.sb->speakerOn());
        voice::terminateVoice();
        EXPECT_EQ(voiceStatus(), 0);
        EXPECT_FALSE(rig.sb->outputRunning());
        EXPECT_FALSE(rig.sb->speakerOn());
        EXPECT_EQ(pc::dosGetVector(0x0F), vector);
        EXPECT_EQ(pc::portIn(0x21), mask);
        // Later calls are ignored.
        call(drivers::ctVoiceStartOutput, 0, voices(0));
        EXPECT_EQ(voiceStatus(), 0);
        EXPECT_FALSE(rig.sb->outputRunning());
    });
}

}  // namespace

// A stop that comes just as the old clip's last piece ends: its interrupt, held while the driver
// works with interrupts off, must not move the new clip on.
TEST(CtVoice, AnInterruptOfTheStoppedClipDoesNotDisturbTheNextOne) {
    const auto a = distinctSamples(20, 10);
    const auto b = distinctSamples(300, 11);
    VoiceFile file(false);
    file.sound(206, a).terminator();
    const uint16_t second = uint16_t(file.bytes.size());
    file.sound(206, b).terminator();
    int hits = 0;
    for (int early_us = -4; early_us <= 16; ++early_us) {
        SCOPED_TRACE(testing::Message() << "stop " << early_us << " us before the end");
        SoundBlasterRig rig;
        putVoices(rig, file.bytes);
        Time bStart = 0;
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            const Time end = outputs(rig).back().t + vpc::fromMicroseconds(20 * 50);
            const Time stopAt = Time(int64_t(end) - int64_t(vpc::fromMicroseconds(1)) * early_us);
            while (m.now() < stopAt) pc::busyLoop(1);
            call(drivers::ctVoiceStopOutput);
            call(drivers::ctVoiceStartOutput, 0, voices(second));
            bStart = m.now();
            waitForSilence(m, 100000);
            waitUs(m, 1000);
        });
        hits += eventTimes(rig, "sb_end").size() == 2;  // the old clip did reach its end
        EXPECT_EQ(heardLevels(rig.audio.samples, sampleIndex(bStart)), b);
        const auto out = outputs(rig);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[1].length, 300);
    }
    EXPECT_GT(hits, 0);  // some of the stops came after the old clip's end
}

// A card whose interrupt is jumpered to another line answers its reset, but its interrupt never
// reaches the driver's handler; one jumpered to another 8-bit DMA channel raises its interrupt
// on command, but its transfers never end. Either way initialisation fails, leaves IRQ 7 as it
// was and the card idle, and no clip is ever started.
TEST(CtVoice, ACardOnAnotherInterruptLineOrDmaChannelFailsInitialisation) {
    struct Case {
        int irq;
        int dma;
    };
    for (const Case c : {Case{5, 1}, Case{7, 3}, Case{7, 0}}) {
        SCOPED_TRACE("IRQ " + std::to_string(c.irq) + ", DMA " + std::to_string(c.dma));
        SoundBlasterRig rig;
        rig.irq = c.irq;
        rig.dmaChannel = c.dma;
        putVoices(rig, VoiceFile(false).sound(156, distinctSamples(50)).terminator().bytes);
        bool runningAfterInit = true;
        rig.run([&](vpc::Machine& m) {
            const pc::FarProc vector = pc::dosGetVector(0x0F);
            const uint8_t mask = pc::portIn(0x21);
            EXPECT_NE(call(drivers::ctVoiceInitialise), 0);
            runningAfterInit = rig.sb->outputRunning();
            EXPECT_EQ(pc::dosGetVector(0x0F), vector);
            EXPECT_EQ(pc::portIn(0x21), mask);
            voiceStatus() = 0x1234;
            call(drivers::ctVoiceSetStatusWord, 0, show::dsPtr(&show::ds().voice.voiceStatus));
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            waitUs(m, 10000);
            EXPECT_EQ(voiceStatus(), 0x1234);
        });
        EXPECT_FALSE(runningAfterInit);
        // At most the start-up transfer, which never ended.
        EXPECT_LE(allOutputs(rig).size(), 1u);
        EXPECT_TRUE(eventTimes(rig, "sb_end").empty());
        EXPECT_TRUE(heardLevels(rig.audio.samples).empty());
    }
}

// The driver's waits do not depend on the processor: it finds the card and plays on every
// machine profile.
TEST(CtVoice, PlaysOnEveryMachineProfile) {
    const auto samples = distinctSamples(100, 12);
    for (const vpc::Profile& p : vpc::profiles()) {
        SCOPED_TRACE(p.name);
        SoundBlasterRig rig;
        rig.harness.config.profile = &p;
        putVoices(rig, VoiceFile(false).sound(206, samples).terminator().bytes);
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            EXPECT_EQ(voiceStatus(), 0xFFFF);
            waitForSilence(m, 100000);
            EXPECT_EQ(voiceStatus(), 0);
        });
        EXPECT_EQ(heardLevels(rig.audio.samples), samples);
        EXPECT_EQ(rig.sb->writesLost(), 0u);
    }
}
