// The show's script in a whole headless run with a pack of flat-colour pictures: what each pass
// composes, when the clips start, the sprite interlude and the closing scene, the pace of the
// passes, and what reaches the screen.
#include <gtest/gtest.h>

#include <bitset>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "program/data_segment.h"
#include "support/test_pictures.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/memory.h"
#include "vpc/pc_binding.h"

namespace {

namespace colours = testing_support::colours;
using Event = vpc::TraceLog::Event;
using Screen = std::vector<uint8_t>;
using vpc::kTickPeriod;

const show::DataSegment& dataOf(const vpc::Machine& m) {
    return *reinterpret_cast<const show::DataSegment*>(m.memory().data() +
                                                       uint32_t(m.program().load.dataSegment) * 16);
}

// The trace, and the screen at every pass and closing step mark (each shows what the pass or step
// before put there) and when the tick hook is removed (pass 70's last picture).
class ScreenTrace : public vpc::Trace {
  public:
    void event(vpc::Time t, const char* ev, std::initializer_list<Field> fields) override {
        log.event(t, ev, fields);
        const Event& e = log.events().back();
        const bool mark =
            e.ev == "mark" && (e.str("name") == "pass" || e.str("name") == "closing_step");
        if (!mark && !(e.ev == "vector_set" && e.num("n") == 0x1C)) return;
        const uint8_t* v = vpc::PcBinding::machine().memory().data() + vpc::kGraphicsBase;
        std::string key = e.ev == "mark" ? e.str("name") : "hook";
        screens[{key, e.ev == "mark" ? int(e.num("value")) : hooks++}] = Screen(v, v + 64000);
    }
    vpc::TraceLog log;
    std::map<std::pair<std::string, int>, Screen> screens;
    int hooks = 0;
};

// At every display frame of the show: the pass under way and the colours on the screen.
class ColourSink : public vpc::FrameSink {
  public:
    struct Seen {
        int pass;
        std::bitset<256> colours;
    };
    void present(vpc::Machine& m, uint64_t, vpc::Time, bool) override {
        if (m.vga().mode() != 0x13) return;
        Seen s{dataOf(m).progress.passNumber, {}};
        const uint8_t* v = m.memory().data() + vpc::kGraphicsBase;
        for (int i = 0; i < 64000; ++i) s.colours.set(v[i]);
        frames.push_back(s);
    }
    std::vector<Seen> frames;
};

struct ScriptRun {
    ScreenTrace trace;
    ColourSink sink;
    frontends::ShowRunResult out;
    pack::ShowPack pack;
};

std::unique_ptr<ScriptRun> runScript(const char* profile, bool builtInPictures = false) {
    auto run = std::make_unique<ScriptRun>();
    run->pack = builtInPictures ? assets::defaultPack() : testing_support::makeTestShowPack();
    frontends::RunOptions options;
    options.profile = profile ? vpc::findProfile(profile) : nullptr;
    options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
    options.trace = &run->trace;
    options.frameSink = &run->sink;
    options.timeLimit = vpc::fromSeconds(600);
    run->out = frontends::runShowOnce(run->pack, options);
    return run;
}

// ---------------------------------------------------------------------------------------------
// A model of the pictures: rectangles of flat colour.

void paint(Screen& s, int x, int y, int w, int h, uint8_t colour) {
    for (int sy = std::max(y, 0); sy < std::min(y + h, 200); ++sy) {
        for (int sx = std::max(x, 0); sx < std::min(x + w, 320); ++sx) s[sy * 320 + sx] = colour;
    }
}

Screen backdrop() {
    Screen s(64000);
    paint(s, 0, 0, 160, 200, colours::backdropLeft);
    paint(s, 160, 0, 160, 200, colours::backdropRight);
    return s;
}

constexpr int kTalkerWidth[14] = {120, 130, 130, 140, 130, 150, 140,
                                  160, 150, 130, 130, 140, 130, 130};
// Walker column, pose (storage order) at each step of the long cycle.
constexpr int kWalkerX[14] = {220, 208, 196, 184, 172, 166, 154, 142, 130, 118, 106, 94, 82, 70};
constexpr int kWalkerPose[14] = {0, 0, 0, 0, 2, 2, 1, 0, 0, 3, 3, 3, 3, 3};
struct PoseSize {
    int w, h, row;
};
constexpr PoseSize kPose[4] = {{115, 129, 80}, {113, 129, 81}, {130, 130, 83}, {137, 130, 80}};

Screen animFrame(int f) {
    Screen s(64000);
    paint(s, 0, 0, 160, 200, uint8_t(colours::animLeft0 + f));
    paint(s, 160, 0, 160, 200, uint8_t(colours::animRight0 + f));
    return s;
}

// What pass p (1-69) leaves on the screen.
Screen passPicture(int p) {
    if (p >= 44) return animFrame(p - 44);
    Screen s = backdrop();
    int talk = (p - 1) % 5;
    if (p >= 31) {
        talk = p - 31;
        const PoseSize& pose = kPose[kWalkerPose[talk]];
        paint(s, kWalkerX[talk], pose.row, pose.w, pose.h,
              uint8_t(colours::walker0 + kWalkerPose[talk]));
    }
    paint(s, 0, 0, kTalkerWidth[talk], 200, uint8_t(colours::talker0 + talk));
    return s;
}

// What closing step k (1-81) puts on the screen.
Screen closingPicture(int k) {
    Screen s = backdrop();
    paint(s, 0, 0, 223, 200, colours::closingBase);
    // Strip A in steps 1-2, then four of B and three of A in turn.
    const bool stripA = k <= 2 || (k - 3) % 7 >= 4;
    const int x = -480 + 10 * (k - 1);
    for (int i = 0; i < 3; ++i) {
        paint(s, x + 160 * i, 0, 160, 200,
              uint8_t((stripA ? colours::stripA0 : colours::stripB0) + i));
    }
    return s;
}

std::string firstDifference(const Screen& got, const Screen& want) {
    for (int i = 0; i < 64000; ++i) {
        if (got[i] != want[i]) {
            return "x " + std::to_string(i % 320) + ", y " + std::to_string(i / 320) + ": " +
                   std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
        }
    }
    return "none";
}

// ---------------------------------------------------------------------------------------------
// The trace by pass.

struct Pass {
    size_t begin = 0, end = 0;  // events [begin, end): from its mark to the next pass's
    std::vector<int> clips, spriteSteps, closingSteps, waits;
    std::vector<int> clipAtClosingStep;  // for each clip, the closing step it started in
    size_t lastWait = 0;
};

std::vector<Pass> passesOf(const std::vector<Event>& ev) {
    std::vector<Pass> passes;
    size_t unhook = 0;
    int hooks = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].ev == "vector_set" && ev[i].num("n") == 0x1C && ++hooks == 2) unhook = i;
    }
    for (size_t i = 0; i < unhook; ++i) {
        if (ev[i].ev != "mark") continue;
        const std::string name = ev[i].str("name");
        const int value = int(ev[i].num("value"));
        if (name == "pass") {
            if (!passes.empty()) passes.back().end = i;
            passes.push_back(Pass{});
            passes.back().begin = i;
            continue;
        }
        if (passes.empty()) continue;
        Pass& p = passes.back();
        if (name == "clip") {
            p.clips.push_back(value);
            p.clipAtClosingStep.push_back(p.closingSteps.empty() ? 0 : p.closingSteps.back());
        }
        if (name == "sprite_step") p.spriteSteps.push_back(value);
        if (name == "closing_step") p.closingSteps.push_back(value);
        if (name == "wait") {
            p.waits.push_back(value);
            p.lastWait = i;
        }
    }
    if (!passes.empty()) passes.back().end = unhook;
    return passes;
}

// The time of the last timer tick before event `i`: a pass starts as soon as the tick handler
// that ends the wait before it returns, which takes as long as that tick's song step, so whole
// tick periods lie between these ticks rather than between the passes' own marks.
vpc::Time tickBefore(const std::vector<Event>& ev, size_t i) {
    while (i > 0 && ev[i].ev != "tick") --i;
    return ev[i].t;
}

int ticksBetween(const std::vector<Event>& ev, size_t a, size_t b) {
    int n = 0;
    for (size_t i = a; i < b; ++i) n += ev[i].ev == "tick";
    return n;
}

std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
}

class ShowScriptTimeline : public testing::TestWithParam<bool> {};

// With the test pictures and with the built-in show's own.
TEST_P(ShowScriptTimeline, FollowsTheTimelinePassByPass) {
    const auto run = runScript(nullptr, GetParam());
    ASSERT_EQ(run->out.result.end, vpc::RunResult::End::exited);
    const auto& ev = run->trace.log.events();
    const std::vector<Pass> passes = passesOf(ev);
    ASSERT_EQ(passes.size(), 70u);
    for (int n = 1; n <= 70; ++n) {
        SCOPED_TRACE(testing::Message() << "pass " << n);
        const Pass& p = passes[n - 1];
        EXPECT_EQ(ev[p.begin].num("value"), n);
        std::vector<int> clips;
        if (n == 37) clips = {2};
        if (n == 55) clips = {3};
        if (n == 70) clips.assign(12, 1);
        EXPECT_EQ(p.clips, clips);
        EXPECT_EQ(p.spriteSteps, n == 62 ? range(1, 30) : std::vector<int>{});
        EXPECT_EQ(p.closingSteps, n == 70 ? range(1, 81) : std::vector<int>{});
        std::vector<int> waits(n == 62 ? 31 : 1, 1);
        if (n == 70) waits = {5, 1};
        EXPECT_EQ(p.waits, waits);
        // The pass's own wait ends on the second tick after it begins.
        EXPECT_EQ(ticksBetween(ev, p.lastWait, p.end), 2);
        if (n >= 2 && n != 62 && n != 70) {
            EXPECT_EQ(ticksBetween(ev, p.begin, p.end), 2);
            EXPECT_EQ(tickBefore(ev, p.end) - tickBefore(ev, p.begin), 2 * kTickPeriod);
        }
    }
    // The closing clip restarts every seventh step from the third.
    std::vector<int> clipSteps;
    for (int k = 3; k <= 81; k += 7) clipSteps.push_back(k);
    EXPECT_EQ(passes[69].clipAtClosingStep, clipSteps);
    // The sprite interlude: 30 steps of two ticks, then frame 18 and the pass's own two.
    EXPECT_EQ(ticksBetween(ev, passes[61].begin, passes[61].end), 62);
    // Pass 70: frame 26, then the five-tick wait (ending on the sixth tick), the closing scene
    // at machine speed, and the last picture held for two ticks.
    const Pass& last = passes[69];
    size_t wait5 = last.begin, step1 = last.begin;
    while (!(ev[wait5].ev == "mark" && ev[wait5].str("name") == "wait")) ++wait5;
    while (!(ev[step1].ev == "mark" && ev[step1].str("name") == "closing_step")) ++step1;
    EXPECT_EQ(ticksBetween(ev, last.begin, wait5), 0);
    EXPECT_EQ(ticksBetween(ev, wait5, step1), 6);
    // No clip outside these, and the show ends after pass 70.
    int clipsInAll = 0;
    for (const auto& e : ev) clipsInAll += e.ev == "mark" && e.str("name") == "clip";
    EXPECT_EQ(clipsInAll, 14);
    EXPECT_EQ(run->out.result.returnCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Packs, ShowScriptTimeline, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "BuiltInShow" : "FlatPictures");
                         });

TEST(ShowScript, EveryPictureOnTheScreenIsTheScriptsOwn) {
    const auto run = runScript(nullptr);
    const auto& screens = run->trace.screens;
    // At pass n's mark the screen holds pass n-1's picture.
    for (int n = 2; n <= 70; ++n) {
        SCOPED_TRACE(testing::Message() << "pass " << n - 1);
        ASSERT_EQ(screens.count({"pass", n}), 1u);
        EXPECT_EQ(firstDifference(screens.at({"pass", n}), passPicture(n - 1)), "none");
    }
    // Frame 26 is composed, but the closing scene's first step covers it: the screen still
    // shows frame 25 when the closing scene starts.
    EXPECT_EQ(firstDifference(screens.at({"closing_step", 1}), animFrame(25)), "none");
    for (int k = 2; k <= 81; ++k) {
        SCOPED_TRACE(testing::Message() << "closing step " << k - 1);
        EXPECT_EQ(firstDifference(screens.at({"closing_step", k}), closingPicture(k - 1)), "none");
    }
    // The last picture: the strip wholly beyond the right edge, only backdrop and base.
    Screen last = backdrop();
    paint(last, 0, 0, 223, 200, colours::closingBase);
    EXPECT_EQ(firstDifference(closingPicture(81), last), "none");
    ASSERT_EQ(screens.count({"hook", 1}), 1u);
    EXPECT_EQ(firstDifference(screens.at({"hook", 1}), last), "none");

    // The walker's first position: clipped at the right edge from column 220.
    const Screen& pass31 = screens.at({"pass", 32});
    EXPECT_EQ(pass31[100 * 320 + 219], colours::backdropRight);
    EXPECT_EQ(pass31[100 * 320 + 220], colours::walker0);
    EXPECT_EQ(pass31[199 * 320 + 319], colours::walker0);
    EXPECT_EQ(pass31[79 * 320 + 319], colours::backdropRight);
}

TEST(ShowScript, TheDisplayNeverShowsFrame26AndTheWalkerOnlyInPasses31To44) {
    const auto run = runScript(nullptr);
    const auto& frames = run->sink.frames;
    ASSERT_GT(frames.size(), 1000u);
    int walkerFrames = 0, frame25 = 0;
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << "pass " << f.pass);
        EXPECT_FALSE(f.colours[colours::animLeft0 + 26]);
        EXPECT_FALSE(f.colours[colours::animRight0 + 26]);
        bool walker = false;
        for (int pose = 0; pose < 4; ++pose) walker = walker || f.colours[colours::walker0 + pose];
        if (walker) {
            ++walkerFrames;
            EXPECT_GE(f.pass, 31);
            EXPECT_LE(f.pass, 44);
        }
        frame25 += f.colours[colours::animLeft0 + 25];
    }
    EXPECT_GT(walkerFrames, 0);
    EXPECT_GT(frame25, 0);
}

TEST(ShowScript, OnTheSlowMachineAPassThatDrawsPastATickLastsThree) {
    const auto run = runScript("386sx-16");
    ASSERT_EQ(run->out.result.end, vpc::RunResult::End::exited);
    const auto& ev = run->trace.log.events();
    const std::vector<Pass> passes = passesOf(ev);
    ASSERT_EQ(passes.size(), 70u);
    int long_passes = 0;
    for (int n = 2; n <= 69; ++n) {
        if (n == 62) continue;
        SCOPED_TRACE(testing::Message() << "pass " << n);
        const Pass& p = passes[n - 1];
        // Ticks that fell while the pass drew, before its wait began.
        const int drawing = ticksBetween(ev, p.begin, p.lastWait);
        ASSERT_LE(drawing, 1);
        EXPECT_EQ(ticksBetween(ev, p.begin, p.end), drawing + 2);
        EXPECT_EQ(tickBefore(ev, p.end) - tickBefore(ev, p.begin),
                  uint64_t(drawing + 2) * kTickPeriod);
        long_passes += drawing == 1;
    }
    EXPECT_GT(long_passes, 0);
    // Its sprite steps also draw for longer than a tick.
    const Pass& p62 = passes[61];
    EXPECT_EQ(p62.spriteSteps, range(1, 30));
}

}  // namespace
