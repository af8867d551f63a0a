// Speech in whole runs of the show: the driver prepared at start-up and terminated at the end,
// the final wait on the last clip or a key, and the show without a Sound Blaster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "pack/voc.h"
#include "support/voice_file.h"
#include "voice/voice.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/trace.h"

namespace {

using vpc::Time;
using Event = vpc::TraceLog::Event;

// The default show with three small clips of its own in blockVoices.
pack::ShowPack speechPack() {
    pack::ShowPack p = assets::defaultPack();
    using testing_support::distinctSamples;
    using testing_support::VoiceFile;
    std::vector<uint8_t> block;
    const struct {
        uint8_t tc;
        size_t samples;
    } clips[3] = {{173, 400}, {210, 600}, {156, 5000}};  // the last one lasts 0.5 s
    for (int c = 0; c < 3; ++c) {
        p.stored.layout.clips[c] = uint16_t(block.size());
        const auto file = VoiceFile()
                              .sound(clips[c].tc, distinctSamples(clips[c].samples, uint8_t(c)))
                              .terminator();
        block.insert(block.end(), file.bytes.begin(), file.bytes.end());
    }
    block.resize(block.size() + 10, 0);
    p.blocks[assets::blockVoices] = block;
    return p;
}

// A trace that starts voiceClip3 the moment the program sets text mode, so that a clip plays
// into the final wait whatever the script does before.
class ClipAtTextMode : public vpc::TraceLog {
  public:
    bool enabled = true;
    // The channel is masked as the clip starts: the card waits for bytes that never come, as
    // one does whose transfers stop half-way, and never reports the clip's end.
    bool stall = false;
    void event(Time t, const char* ev, std::initializer_list<Field> fields) override {
        TraceLog::event(t, ev, fields);
        if (!enabled || started_ || std::strcmp(ev, "video_mode") != 0) return;
        for (const Field& f : fields) {
            if (std::strcmp(f.name, "mode") == 0 && f.number == 3) {
                started_ = true;
                voice::playVoiceClip(voice::voiceClip3);
                if (stall) pc::portOut(0x0A, 0x04 | vpc::SoundBlaster::kDmaChannel);
            }
        }
    }

  private:
    bool started_ = false;
};

struct SpeechRun {
    ClipAtTextMode trace;
    frontends::ShowRunResult out;
    bool keyLeft = true;
    size_t find(const std::string& ev, size_t from = 0, const char* field = nullptr,
                int64_t value = 0) const {
        const auto& e = trace.events();
        for (size_t i = from; i < e.size(); ++i) {
            if (e[i].ev == ev && (!field || e[i].num(field) == value)) return i;
        }
        return e.size();
    }
    Time at(size_t i) const { return trace.events().at(i).t; }
    Time end = 0;  // when the program ended
};

struct Card {
    bool fitted = true;
    int dma = vpc::SoundBlaster::kDmaChannel;
    bool stall = false;
};

std::unique_ptr<SpeechRun> run(Card card, bool clip, std::vector<Time> keys = {}) {
    static const pack::ShowPack pack = speechPack();
    auto r = std::make_unique<SpeechRun>();
    r->trace.enabled = clip;
    r->trace.stall = card.stall;
    frontends::RunOptions options;
    options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
    options.trace = &r->trace;
    options.timeLimit = vpc::fromSeconds(600);
    options.soundBlaster = card.fitted;
    options.soundBlasterDma = card.dma;
    options.keys = keys;
    options.afterRun = [&r](vpc::Machine& m) {
        r->keyLeft = m.keyboard().waiting();
        r->end = m.now();
    };
    r->out = frontends::runShowOnce(pack, options);
    return r;
}

TEST(SpeechRun, TheFinalWaitLastsUntilTheLastClipEnds) {
    const auto r = run(Card{}, true);
    ASSERT_EQ(r->out.result.end, vpc::RunResult::End::exited);
    EXPECT_EQ(r->out.result.returnCode, 0);
    const size_t mode3 = r->find("video_mode", 0, "mode", 3);
    const size_t start = r->find("sb_output", mode3);
    const size_t end = r->find("sb_end", start);
    const size_t terminate = r->find("driver_call", mode3, "fn", 9);
    ASSERT_LT(terminate, r->trace.events().size());
    ASSERT_LT(end, terminate);
    EXPECT_NEAR(vpc::toSeconds(r->at(end) - r->at(start)), 0.5, 0.001);
    // The wait notices the status word within a few polls.
    EXPECT_LT(r->at(terminate) - r->at(end), vpc::fromMicroseconds(500));
    EXPECT_FALSE(r->keyLeft);
}

// The longest clip of the speech pack, from its samples and time constant.
double longestClip_s() {
    const pack::ShowPack pack = speechPack();
    double longest = 0;
    for (uint16_t at : pack.stored.layout.clips) {
        pack::VoiceFileInfo info;
        EXPECT_FALSE(pack::checkVoiceFile(pack.blocks[assets::blockVoices], at, &info));
        longest = std::max(longest, info.sampleCount * (256.0 - info.timeConstant) / 1e6);
    }
    return longest;
}

// A card that stops taking bytes half-way through a clip never reports its end: the final wait
// still ends, once the longest clip would have played out, with a margin of about a second.
TEST(SpeechRun, TheFinalWaitEndsAfterTheLongestClipWhenTheClipNeverEnds) {
    const auto r = run(Card{true, vpc::SoundBlaster::kDmaChannel, true}, true);
    ASSERT_EQ(r->out.result.end, vpc::RunResult::End::exited);
    EXPECT_EQ(r->out.result.returnCode, 0);
    const size_t mode3 = r->find("video_mode", 0, "mode", 3);
    const size_t terminate = r->find("driver_call", mode3, "fn", 9);
    ASSERT_LT(terminate, r->trace.events().size());
    EXPECT_EQ(r->find("sb_end", mode3), r->trace.events().size());  // the clip never ended
    const double waited = vpc::toSeconds(r->at(terminate) - r->at(mode3));
    EXPECT_GT(waited, longestClip_s());
    EXPECT_LT(waited, longestClip_s() + 1.2);
    const auto& stored = assets::defaultPack().stored.exitScreen;
    EXPECT_TRUE(std::equal(r->out.textScreen.begin(), r->out.textScreen.end(), stored));
}

// A card jumpered to DMA channel 3 or 0: its transfers never end, so the driver refuses it at
// start-up and the show runs without speech to its exit screen, no later than with a working
// card.
TEST(SpeechRun, OnACardOfAnotherDmaChannelTheShowEndsWithoutSpeech) {
    const auto working = run(Card{}, true);
    for (int dma : {3, 0}) {
        SCOPED_TRACE("DMA " + std::to_string(dma));
        const auto r = run(Card{true, dma}, true);
        ASSERT_EQ(r->out.result.end, vpc::RunResult::End::exited);
        EXPECT_EQ(r->out.result.returnCode, 0);
        const auto& stored = assets::defaultPack().stored.exitScreen;
        EXPECT_TRUE(std::equal(r->out.textScreen.begin(), r->out.textScreen.end(), stored));
        EXPECT_EQ(r->out.videoMode, 3);
        // No clip was handed to the card: at most the start-up transfer that never ended.
        int outputs = 0;
        for (const auto& e : r->trace.events()) outputs += e.ev == "sb_output";
        EXPECT_LE(outputs, 1);
        EXPECT_EQ(r->find("sb_end"), r->trace.events().size());
        const size_t mode3 = r->find("video_mode", 0, "mode", 3);
        const size_t terminate = r->find("driver_call", mode3, "fn", 9);
        ASSERT_LT(terminate, r->trace.events().size());
        EXPECT_LT(r->at(terminate) - r->at(mode3), vpc::fromMicroseconds(15000));
        EXPECT_LE(r->end, working->end);
    }
}

TEST(SpeechRun, AKeyEndsTheFinalWaitAndIsConsumed) {
    const auto quiet = run(Card{}, true);
    const Time mode3 = quiet->at(quiet->find("video_mode", 0, "mode", 3));
    const Time key = mode3 + vpc::fromSeconds(0.2);
    const auto r = run(Card{}, true, {key});
    EXPECT_EQ(r->out.result.returnCode, 0);
    const size_t press = r->find("key_press");
    ASSERT_LT(press, r->trace.events().size());
    EXPECT_EQ(r->at(press), key);
    const size_t read = r->find("key_read", press);
    const size_t terminate = r->find("driver_call", press, "fn", 9);
    ASSERT_LT(read, terminate);
    EXPECT_LT(r->at(terminate) - key, vpc::fromMicroseconds(500));
    // Terminate cut the clip: it never reached its end.
    EXPECT_EQ(r->find("sb_end", press), r->trace.events().size());
    EXPECT_FALSE(r->keyLeft);
}

TEST(SpeechRun, WithoutTheCardTheShowRunsToItsEndAndTheFinalWaitEndsAtOnce) {
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip ? "a clip started" : "no clip");
        const auto r = run(Card{false}, clip);
        ASSERT_EQ(r->out.result.end, vpc::RunResult::End::exited);
        EXPECT_EQ(r->out.result.returnCode, 0);
        const size_t mode3 = r->find("video_mode", 0, "mode", 3);
        const size_t terminate = r->find("driver_call", mode3, "fn", 9);
        ASSERT_LT(terminate, r->trace.events().size());
        // The mode set's clearing of text memory, then one look at the keyboard and the status.
        EXPECT_LT(r->at(terminate) - r->at(mode3), vpc::fromMicroseconds(15000));
        EXPECT_EQ(r->find("sb_output"), r->trace.events().size());
        // After the failed reset the driver writes to nothing of the card.
        const size_t init = r->find("driver_call", 0, "fn", 3);
        const size_t pause = r->find("driver_call", init + 1, "fn", 5);
        for (size_t i = pause; i < r->trace.events().size(); ++i) {
            const auto& e = r->trace.events()[i];
            if (e.ev == "port_out") {
                EXPECT_FALSE(e.num("port") >= 0x220 && e.num("port") <= 0x22F);
            }
        }
    }
}

TEST(SpeechRun, WithTheCardAndNoClipTheWaitEndsAtOnce) {
    const auto r = run(Card{}, false);
    EXPECT_EQ(r->out.result.returnCode, 0);
    const size_t reset = r->find("sb_reset");
    const size_t mode13 = r->find("video_mode", 0, "mode", 0x13);
    EXPECT_LT(reset, mode13);  // the driver is prepared first
    const size_t mode3 = r->find("video_mode", 0, "mode", 3);
    const size_t terminate = r->find("driver_call", mode3, "fn", 9);
    ASSERT_LT(terminate, r->trace.events().size());
    // As long as without the card: the wait ends at its first look.
    const auto none = run(Card{false}, false);
    const size_t noneMode3 = none->find("video_mode", 0, "mode", 3);
    const size_t noneTerminate = none->find("driver_call", noneMode3, "fn", 9);
    EXPECT_EQ(r->at(terminate) - r->at(mode3), none->at(noneTerminate) - none->at(noneMode3));
    EXPECT_LT(r->at(terminate) - r->at(mode3), vpc::fromMicroseconds(15000));
}

}  // namespace

namespace {

TEST(SpeechRun, FourteenClipStartsEachPlayedFromItsFirstBlock) {
    const auto r = run(Card{}, false);
    static const pack::ShowPack pack = speechPack();
    const auto& clips = pack.stored.layout.clips;
    std::vector<int> started;
    std::vector<size_t> starts;
    const auto& ev = r->trace.events();
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].ev != "driver_call" || ev[i].num("fn") != 6) continue;
        starts.push_back(i);
        for (int c = 0; c < 3; ++c) {
            if (ev[i].num("offset") == clips[c] + 26) started.push_back(c + 1);
        }
    }
    std::vector<int> expected = {2, 3};
    expected.insert(expected.end(), 12, 1);
    EXPECT_EQ(started, expected);
    // Every start is preceded by a stop and followed by the card's output of that clip.
    for (size_t s : starts) {
        size_t call = s - 1;
        while (call > 0 && ev[call].ev != "driver_call") --call;
        EXPECT_EQ(ev[call].num("fn"), 8);
        const size_t out = r->find("sb_output", s);
        ASSERT_LT(out, ev.size());
        EXPECT_LT(ev[out].t - ev[s].t, vpc::fromMicroseconds(100));
    }
}

}  // namespace
