// The playing time the final wait reckons with, against the time the virtual PC's card takes to
// play the same voice data through the driver: sound, silence, continuation, repeats, extended
// and rate-stating blocks.
#include <gtest/gtest.h>

#include "drivers/ctvoice_test_support.h"
#include "formats/voice_file.h"

namespace {

using namespace ctvoice_test;
using testing_support::distinctSamples;
using testing_support::SoundBlasterRig;
using testing_support::VoiceFile;

struct BlockBytes {
    const std::vector<uint8_t>* bytes;
    uint8_t operator[](uint32_t i) const { return (*bytes)[i]; }
};

TEST(ClipPlayingTime, IsTheTimeTheCardTakesToPlayTheClip) {
    const auto a = distinctSamples(300, 1);
    const auto b = distinctSamples(200, 2);
    struct Case {
        const char* name;
        VoiceFile file;
    };
    const Case cases[] = {
        {"one sound block", VoiceFile(false).sound(156, a).terminator()},
        {"silence and continuation",
         VoiceFile(false).sound(206, a).silence(400, 131).continuation(b).terminator()},
        {"a repeat run three times",
         VoiceFile(false).repeat(2).sound(181, a).repeatEnd().sound(156, b).terminator()},
        {"extended rate", VoiceFile(false).extended(0xA600, 0, 0).sound(0, a).terminator()},
        {"stated rate", VoiceFile(false).soundAtRate(8000, 8, 1, 0, b).terminator()},
        {"markers and text pass", VoiceFile(false).marker(1).text("hi").sound(156, b).terminator()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t>& bytes = c.file.bytes;
        const uint32_t reckoned_us =
            formats::voicePlayingTime_us(BlockBytes{&bytes}, 0, uint32_t(bytes.size()), 0xFFFFFFFF);
        SoundBlasterRig rig;
        rig.harness.pack.blocks[assets::blockVoices] = bytes;
        Time started = 0, ended = 0;
        rig.run([&](vpc::Machine& m) {
            voice::initVoice();
            started = m.now();
            call(drivers::ctVoiceStartOutput, 0, voices(0));
            ended = waitForSilence(m, 2000000);
        });
        const double played_us = vpc::toSeconds(ended - started) * 1e6;
        EXPECT_GT(reckoned_us, 0u);
        // The driver hands over each piece within a few tens of microseconds.
        EXPECT_NEAR(played_us, double(reckoned_us), 200.0);
    }
}

TEST(ClipPlayingTime, StopsAtTheCapAndAtDataThatRunsPastItsEnd) {
    const auto a = distinctSamples(1000);
    const auto endless = VoiceFile(false).repeat(0xFFFF).sound(156, a).repeatEnd().terminator();
    EXPECT_EQ(formats::voicePlayingTime_us(BlockBytes{&endless.bytes}, 0,
                                           uint32_t(endless.bytes.size()), 3600000000u),
              3600000000u);
    const auto many = VoiceFile(false).repeat(60000).sound(0, a).repeatEnd().terminator();
    EXPECT_EQ(formats::voicePlayingTime_us(BlockBytes{&many.bytes}, 0, uint32_t(many.bytes.size()),
                                           1000000u),
              1000000u);
    // A block whose length runs past the data ends the walk: only what came before counts.
    auto cut = VoiceFile(false).sound(156, a).head(1, 50000);
    EXPECT_EQ(formats::voicePlayingTime_us(BlockBytes{&cut.bytes}, 0, uint32_t(cut.bytes.size()),
                                           0xFFFFFFFF),
              uint32_t(a.size()) * 100u);
}

}  // namespace
