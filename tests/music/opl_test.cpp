// The synthesizer's register layer, checked against the port writes the machine traces.
#include "music/opl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "program/data_segment.h"
#include "support/music_fixtures.h"
#include "support/program_harness.h"

namespace {

using fixtures::Instrument;
using fixtures::oplWrites;
using fixtures::RegWrite;
using testing_support::ProgramHarness;
using Writes = std::vector<RegWrite>;

constexpr uint8_t kMelodic = 1;
constexpr uint8_t kPercussion = 0;

// Runs `body` as the program with the given layout and rhythm image; returns the synthesizer
// writes it made.
Writes writesOf(uint8_t mode, uint8_t rhythm, const std::function<void()>& body) {
    ProgramHarness h;
    Writes writes;
    h.run([&](vpc::Machine&) {
        show::ds().music.melodicMode = mode;
        show::ds().music.rhythmImage = rhythm;
        const size_t from = h.trace.events().size();
        body();
        writes = oplWrites(h.trace, from);
    });
    return writes;
}

// Puts `instrument` into instrumentTable slot `index` the way the bank parser leaves it: the
// record from its byte 1 on.
music::InstrumentRef putSlot(uint16_t index, const Instrument& instrument) {
    const fixtures::Record r = fixtures::recordBytes(instrument);
    std::memcpy(show::ds().music.instrumentTable[index], r.data() + 1, 29);
    return music::slotReference(index);
}

// Operator values whose register bytes are easy to work out by hand.
Instrument sampleInstrument(uint8_t percussionVoice) {
    Instrument i;
    i.percussionVoice = percussionVoice;
    // 0x20: 1<<7 | 1<<5 | 1<<4 | 1 = B1; 0x40: 2<<6 | 12 = 92; 0x60: F4; 0x80: 36.
    i.modulator = {.keyScaleLevel = 2,
                   .multiplier = 1,
                   .feedback = 5,
                   .attackRate = 0xF,
                   .sustainLevel = 3,
                   .sustaining = 1,
                   .decayRate = 4,
                   .releaseRate = 6,
                   .totalLevel = 0x12,
                   .tremolo = 1,
                   .vibrato = 0,
                   .keyScaleRate = 1,
                   .connection = 0};
    // 0x20: 1<<6 | 2 = 42; 0x40: 00; 0x60: A2; 0x80: F5.
    i.carrier = {.keyScaleLevel = 0,
                 .multiplier = 2,
                 .feedback = 7,
                 .attackRate = 0xA,
                 .sustainLevel = 0xF,
                 .sustaining = 0,
                 .decayRate = 2,
                 .releaseRate = 5,
                 .totalLevel = 0,
                 .tremolo = 0,
                 .vibrato = 1,
                 .keyScaleRate = 0,
                 .connection = 1};
    i.modulatorWave = 1;
    i.carrierWave = 2;
    return i;
}

TEST(OplWrite, AddressThenDataWithTheTwoFixedWaits) {
    ProgramHarness h;
    h.run([&](vpc::Machine& m) {
        pc::interruptsOff();  // no tick may fall inside the measured stretches
        vpc::Time t0 = m.now();
        pc::busyLoop(32);
        const vpc::Time wait32 = m.now() - t0;
        t0 = m.now();
        pc::busyLoop(64);
        const vpc::Time wait64 = m.now() - t0;
        t0 = m.now();
        pc::portOut(0x300, 0);
        const vpc::Time port = m.now() - t0;
        ASSERT_NE(wait32, wait64);

        const size_t from = h.trace.events().size();
        music::oplWrite(0xB3, 0x2A);
        const vpc::Time end = m.now();
        music::oplWrite(0x40, 0x01);
        const auto& ev = h.trace.events();
        ASSERT_EQ(ev.size(), from + 4);
        EXPECT_EQ(ev[from].num("port"), 0x388);
        EXPECT_EQ(ev[from].num("value"), 0xB3);
        EXPECT_EQ(ev[from + 1].num("port"), 0x389);
        EXPECT_EQ(ev[from + 1].num("value"), 0x2A);
        // Each event is stamped when its port access ends.
        EXPECT_EQ(ev[from + 1].t - ev[from].t, wait32 + port);
        EXPECT_EQ(end - ev[from + 1].t, wait64);
        EXPECT_EQ(ev[from + 2].t - ev[from + 1].t, wait64 + port);
    });
}

TEST(NotePitch, BlockAndFNumberOverTheRange) {
    struct Case {
        uint16_t note;
        uint16_t fNumber;
        uint8_t block;
    };
    const Case cases[] = {
        {12, 0x157, 0},
        {23, 0x287, 0},
        {24, 0x157, 1},
        {60, 0x157, 4},
        {69, 0x241, 4},
        {107, 0x287, 7},
        // Outside 12-107 the semitone stays and the block is held in its three bits.
        {5, 0x1C9, 0},
        {108, 0x157, 7},
        {131, 0x287, 7},
        {1000, 0x1B1, 7},
    };
    ProgramHarness h;
    h.run([&](vpc::Machine&) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.note);
            const music::Pitch p = music::notePitch(c.note);
            EXPECT_EQ(p.fNumber, c.fNumber);
            EXPECT_EQ(p.block, c.block);
        }
    });
}

TEST(NoteOn, MelodicVoicesWriteFrequencyThenKeyOnAndKeyOffTheReverse) {
    struct Case {
        uint8_t mode;
        uint8_t voice;
        uint16_t note;
        uint8_t keyOn;  // the 0xB0 value of the note
        uint8_t freqLow;
    };
    const Case cases[] = {
        {kMelodic, 1, 60, 0x31, 0x57},    {kPercussion, 3, 60, 0x31, 0x57},
        {kPercussion, 6, 60, 0x31, 0x57}, {kMelodic, 9, 60, 0x31, 0x57},
        {kMelodic, 7, 60, 0x31, 0x57},    {kMelodic, 2, 12, 0x21, 0x57},
        {kMelodic, 4, 107, 0x3E, 0x87},   {kMelodic, 1, 69, 0x32, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << " voice " << int(c.voice) << " note " << c.note);
        const int ch = c.voice - 1;
        music::NoteImages images;
        const Writes on = writesOf(c.mode, 0x20, [&] { images = music::noteOn(c.voice, c.note); });
        EXPECT_EQ(on, (Writes{{0xA0 + ch, c.freqLow}, {0xB0 + ch, c.keyOn}}));
        EXPECT_EQ(images.keyOnImage, c.keyOn);
        EXPECT_EQ(images.freqLowImage, c.freqLow);
        const Writes off =
            writesOf(c.mode, 0x20, [&] { music::noteOff(c.voice, c.keyOn, c.freqLow); });
        EXPECT_EQ(off, (Writes{{0xB0 + ch, c.keyOn & 0xDF}, {0xA0 + ch, c.freqLow}}));
    }
}

TEST(NoteOn, DrumsInPercussionMode) {
    struct Case {
        uint8_t voice;
        uint16_t note;
        Writes on;
        music::NoteImages images;  // checked for the bass drum and the tom-tom only
        Writes off;                // noteOff with those images
    };
    const Case cases[] = {
        {7,
         24,
         {{0xA6, 0x57}, {0xB6, 0x05}, {0xBD, 0x30}},
         {0x05, 0x57},
         {{0xB6, 0x05}, {0xA6, 0x57}, {0xBD, 0x20}}},
        {9,
         36,
         {{0xA8, 0x57}, {0xB8, 0x09}, {0xBD, 0x24}},
         {0x09, 0x57},
         {{0xB8, 0x09}, {0xA8, 0x57}, {0xBD, 0x20}}},
        {8, 1, {{0xBD, 0x28}}, {}, {{0xBD, 0x20}}},
        {8, 60, {{0xBD, 0x28}}, {}, {{0xBD, 0x20}}},
        {8, 500, {{0xBD, 0x28}}, {}, {{0xBD, 0x20}}},
        {10, 60, {{0xBD, 0x22}}, {}, {{0xBD, 0x20}}},
        {11, 60, {{0xBD, 0x21}}, {}, {{0xBD, 0x20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "voice " << int(c.voice) << " note " << c.note);
        music::NoteImages images;
        EXPECT_EQ(writesOf(kPercussion, 0x20, [&] { images = music::noteOn(c.voice, c.note); }),
                  c.on);
        if (c.voice == 7 || c.voice == 9) {
            EXPECT_EQ(images.keyOnImage, c.images.keyOnImage);
            EXPECT_EQ(images.freqLowImage, c.images.freqLowImage);
        }
        EXPECT_EQ(
            writesOf(kPercussion, 0x20,
                     [&] { music::noteOff(c.voice, c.images.keyOnImage, c.images.freqLowImage); }),
            c.off);
    }
}

TEST(NoteOn, DrumKeyBitsAccumulateAndKeyOffLeavesTheOthers) {
    const Writes w = writesOf(kPercussion, 0x20, [] {
        music::noteOn(8, 60);
        music::noteOn(11, 60);
        music::noteOff(8, 0, 0);
        EXPECT_EQ(show::ds().music.rhythmImage, 0x21);
    });
    EXPECT_EQ(w, (Writes{{0xBD, 0x28}, {0xBD, 0x29}, {0xBD, 0x21}}));
    // A key-on forces rhythm mode on in the register; a key-off writes the image as it is.
    const Writes bare = writesOf(kPercussion, 0x00, [] {
        music::noteOn(10, 60);
        EXPECT_EQ(show::ds().music.rhythmImage, 0x02);
        music::noteOff(10, 0, 0);
    });
    EXPECT_EQ(bare, (Writes{{0xBD, 0x22}, {0xBD, 0x00}}));
}

TEST(LoadInstrument, TwoOperatorVoicesWriteConnectionCarrierThenModulator) {
    struct Case {
        uint8_t mode;
        int16_t voice;
        uint8_t percussionVoice;
        int c0;        // register 0xC0 + channel
        int mod, car;  // operator offsets
    };
    const Case cases[] = {
        {kPercussion, 7, 6, 0xC6, 0x10, 0x13},  // the bass drum on its own voice
        {kMelodic, 1, 0, 0xC0, 0x00, 0x03},
        {kMelodic, 4, 0, 0xC3, 0x08, 0x0B},
        {kMelodic, 9, 0, 0xC8, 0x12, 0x15},
        {kPercussion, 6, 0, 0xC5, 0x0A, 0x0D},
        // In melodic mode every instrument has two operators, whatever its percussionVoice.
        {kMelodic, 2, 10, 0xC1, 0x01, 0x04},
        {kMelodic, 8, 7, 0xC7, 0x11, 0x14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " voice " << c.voice);
        const Writes w = writesOf(c.mode, 0x20, [&] {
            music::loadInstrument(c.voice, putSlot(3, sampleInstrument(c.percussionVoice)));
        });
        EXPECT_EQ(w, (Writes{{c.c0, 0x0B},
                             {0x20 + c.car, 0x42},
                             {0x40 + c.car, 0x00},
                             {0x60 + c.car, 0xA2},
                             {0x80 + c.car, 0xF5},
                             {0xE0 + c.car, 0x02},
                             {0x20 + c.mod, 0xB1},
                             {0x40 + c.mod, 0x92},
                             {0x60 + c.mod, 0xF4},
                             {0x80 + c.mod, 0x36},
                             {0xE0 + c.mod, 0x01}}));
    }
}

TEST(LoadInstrument, SingleOperatorDrumsProgramTheirOwnOperatorWhicheverVoice) {
    struct Case {
        int16_t voice;
        uint8_t percussionVoice;
        int slot;
    };
    const Case cases[] = {
        {11, 10, 0x11}, {7, 10, 0x11}, {1, 10, 0x11},  // hi-hat
        {8, 7, 0x14},                                  // snare drum
        {9, 8, 0x12},                                  // tom-tom
        {10, 9, 0x15},                                 // cymbal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "voice " << c.voice << " drum " << int(c.percussionVoice));
        const Writes w = writesOf(kPercussion, 0x20, [&] {
            music::loadInstrument(c.voice, putSlot(0, sampleInstrument(c.percussionVoice)));
        });
        EXPECT_EQ(w, (Writes{{0x20 + c.slot, 0xB1},
                             {0x40 + c.slot, 0x92},
                             {0x60 + c.slot, 0xF4},
                             {0x80 + c.slot, 0x36},
                             {0xE0 + c.slot, 0x01}}));
    }
}

TEST(LoadInstrument, ConnectionAndFeedbackAndUnmaskedValues) {
    struct Case {
        uint8_t feedback, connection;
        int c0;
    };
    // connection 1 is frequency modulation (bit 0 clear), 0 additive (bit 0 set).
    const Case cases[] = {{0, 0, 0x01}, {0, 1, 0x00}, {7, 1, 0x0E}, {7, 0, 0x0F}, {0xF, 0, 0x1F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "feedback " << int(c.feedback) << " connection " << int(c.connection));
        Instrument i;
        i.modulator.feedback = c.feedback;
        i.modulator.connection = c.connection;
        i.carrier.connection = uint8_t(1 - c.connection);  // read from the modulator only
        i.carrier.feedback = 3;
        const Writes w = writesOf(kMelodic, 0, [&] { music::loadInstrument(5, putSlot(1, i)); });
        ASSERT_EQ(w.size(), 11u);
        EXPECT_EQ(w[0], (RegWrite{0xC4, c.c0}));
    }
    // Values wider than their fields are ORed in as they are.
    Instrument wide;
    wide.modulator.multiplier = 0x1F;
    wide.modulator.tremolo = 1;
    wide.modulator.keyScaleLevel = 3;
    wide.modulator.totalLevel = 0x7F;
    wide.modulator.releaseRate = 0x13;
    const Writes w = writesOf(kMelodic, 0, [&] { music::loadInstrument(1, putSlot(2, wide)); });
    ASSERT_EQ(w.size(), 11u);
    EXPECT_EQ(w[6], (RegWrite{0x20, 0x9F}));
    EXPECT_EQ(w[7], (RegWrite{0x40, 0xFF}));
    EXPECT_EQ(w[9], (RegWrite{0x80, 0x13}));
}

TEST(LoadInstrument, VoicesWithoutOperatorsWriteNothing) {
    struct Case {
        uint8_t mode;
        int16_t voice;
        uint8_t percussionVoice;
    };
    const Case cases[] = {
        {kMelodic, 10, 0},
        {kMelodic, 11, 10},
        {kMelodic, 0, 0},
        {kMelodic, -3, 0},
        {kPercussion, 0, 10},
        {kPercussion, 12, 0},
        {kPercussion, 10, 0},  // a two-operator
                               // instrument on the
                               // cymbal voice
        {kPercussion, 11, 6},  // a bass-drum instrument on the hi-hat voice
        {kPercussion, 8, 11},  // a percussionVoice with no operator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " voice " << c.voice
                                        << " drum " << int(c.percussionVoice));
        EXPECT_TRUE(writesOf(c.mode, 0x20, [&] {
                        music::loadInstrument(c.voice,
                                              putSlot(4, sampleInstrument(c.percussionVoice)));
                    }).empty());
    }
}

TEST(NoteOff, MelodicModeVoicesTenAndElevenWriteNothing) {
    EXPECT_TRUE(writesOf(kMelodic, 0, [] {
                    music::noteOff(10, 0x31, 0x57);
                    music::noteOff(11, 0x31, 0x57);
                }).empty());
}

TEST(OplReset, ClearsEveryRegisterThenKeysEveryVoiceOff) {
    struct Case {
        uint8_t mode;
        uint8_t rhythm;
        size_t writes;
        int bdAtEnd;
    };
    const Case cases[] = {
        {kMelodic, 0, 245 + 9 * 2, 0},
        {kPercussion, 0x20, 245 + 8 * 2 + 5, 0x20},  // the drum key-offs restore rhythm mode
        {kPercussion, 0x00, 245 + 8 * 2 + 5, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
        const Writes w = writesOf(c.mode, c.rhythm, [] { music::oplReset(); });
        EXPECT_EQ(w.size(), c.writes);
        if (w.size() != c.writes) continue;
        for (int r = 1; r <= 0xF5; ++r) EXPECT_EQ(w[size_t(r - 1)], (RegWrite{r, 0}));
        const auto image = fixtures::registerImage(w);
        for (int ch = 0; ch <= 8; ++ch) {
            EXPECT_EQ(image[size_t(0xA0 + ch)], 0) << ch;
            EXPECT_EQ(image[size_t(0xB0 + ch)], 0) << ch;
        }
        EXPECT_EQ(image[0xBD], c.bdAtEnd);
        EXPECT_EQ(w.back().reg, c.mode == kMelodic ? 0xA8 : 0xBD);
    }
}

}  // namespace
