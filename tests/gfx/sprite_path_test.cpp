// The sprite interlude: which pair each step shows, where, on what, and at what pace.
#include "gfx/sprite_path.h"

#include <gtest/gtest.h>

#include <vector>

#include "gfx/frame_buffer.h"
#include "program/data_segment.h"
#include "show/tick.h"
#include "support/program_harness.h"
#include "support/test_pictures.h"
#include "vpc/memory.h"
#include "vpc/pc_binding.h"

namespace {

using testing_support::ProgramHarness;
using testing_support::RleWriter;

// The pair each path step shows.
int pairOfStep(int step) {
    struct Range {
        int first, last, pair;
    };
    static constexpr Range kRanges[] = {{1, 8, 0},   {9, 9, 1},   {10, 10, 2}, {11, 17, 3},
                                        {18, 19, 4}, {20, 20, 3}, {21, 30, 5}};
    for (const Range& r : kRanges) {
        if (step >= r.first && step <= r.last) return r.pair;
    }
    return -1;
}

TEST(SpritePath, EachStepSelectsItsPair) {
    ProgramHarness h;
    for (int p = 0; p < 6; ++p) {
        h.pack.stored.layout.sprites[p] = {uint16_t(0x1000 * p + 0x11),
                                           uint16_t(0x1000 * p + 0x22)};
    }
    h.run([&](vpc::Machine&) {
        for (int step = 1; step <= 30; ++step) {
            const assets::SpritePair got = gfx::selectSpritePair(uint8_t(step));
            const int pair = pairOfStep(step);
            EXPECT_EQ(got.left, 0x1000 * pair + 0x11) << "step " << step;
            EXPECT_EQ(got.right, 0x1000 * pair + 0x22) << "step " << step;
        }
    });
}

// Video memory each time a step starts its tick wait, that is once its frame is on the screen.
class WaitSnapshots : public vpc::Trace {
  public:
    void event(vpc::Time t, const char* ev, std::initializer_list<Field> fields) override {
        log.event(t, ev, fields);
        if (log.events().back().ev == "mark" && log.events().back().str("name") == "wait") {
            const uint8_t* v = vpc::PcBinding::machine().memory().data() + vpc::kGraphicsBase;
            screens.emplace_back(v, v + 64000);
        }
    }
    vpc::TraceLog log;
    std::vector<std::vector<uint8_t>> screens;
};

constexpr int kTransparentColumns = 10;

// A 160 x 200 half whose first ten columns are transparent.
std::vector<uint8_t> spriteHalf(uint8_t colour) {
    RleWriter w(160, 200);
    for (int r = 0; r < 200; ++r) w.transparent(kTransparentColumns).repeat(150, colour);
    return w.bytes();
}

TEST(SpritePath, ThirtyStepsOnTheBackgroundAlongThePathTwoTicksEach) {
    ProgramHarness h;
    WaitSnapshots snaps;
    h.config.trace = &snaps;
    h.pack = testing_support::makeTestShowPack();
    std::vector<uint8_t>& block = h.pack.blocks[assets::blockSprites];
    block.clear();
    for (int p = 0; p < 6; ++p) {
        h.pack.stored.layout.sprites[p].left = uint16_t(block.size());
        const auto left = spriteHalf(uint8_t(0xA0 + p));
        block.insert(block.end(), left.begin(), left.end());
        h.pack.stored.layout.sprites[p].right = uint16_t(block.size());
        const auto right = spriteHalf(uint8_t(0xB0 + p));
        block.insert(block.end(), right.begin(), right.end());
    }
    std::vector<uint8_t> lastFrame;
    h.run([&](vpc::Machine& m) {
        pc::biosSetVideoMode(0x13);
        gfx::clearFrameBuffer(0x07);
        show::installTickHook();
        gfx::playSpritePath();
        show::restoreTickHook();
        const uint8_t* fb = m.memory().data() + uint32_t(show::ds().gfx.frameBufferSegment) * 16;
        lastFrame.assign(fb, fb + 64000);
    });
    ASSERT_EQ(snaps.screens.size(), 30u);
    const auto& path = h.pack.stored.layout.spritePath;
    for (int step = 1; step <= 30; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const int x = path[step - 1].x, y = path[step - 1].y, pair = pairOfStep(step);
        std::vector<uint8_t> want(64000, gfx::kSpriteBackground);
        for (int half = 0; half < 2; ++half) {
            const int left = x + half * 160;
            for (int sy = std::max(y, 0); sy < std::min(y + 200, 200); ++sy) {
                for (int sx = std::max(left + kTransparentColumns, 0);
                     sx < std::min(left + 160, 320); ++sx) {
                    want[sy * 320 + sx] = uint8_t((half ? 0xB0 : 0xA0) + pair);
                }
            }
        }
        const auto& got = snaps.screens[step - 1];
        int wrong = 0, first = -1;
        for (int i = 0; i < 64000; ++i) {
            if (got[i] != want[i] && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0) << "first at x " << first % 320 << ", y " << first / 320;
        if (step == 30) {
            EXPECT_TRUE(lastFrame == want);
        }
    }
    // Of step 1 only the pictures' rows 165-199 show, on screen rows 0-34.
    EXPECT_EQ(snaps.screens[0][34 * 320 + 50], 0xA0);
    EXPECT_EQ(snaps.screens[0][35 * 320 + 50], gfx::kSpriteBackground);

    // Each step begins two ticks after the one before, and waits one tick.
    const auto& ev = snaps.log.events();
    std::vector<size_t> steps;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].ev != "mark") continue;
        if (ev[i].str("name") == "sprite_step") {
            EXPECT_EQ(ev[i].num("value"), int64_t(steps.size() + 1));
            steps.push_back(i);
        }
        if (ev[i].str("name") == "wait") {
            EXPECT_EQ(ev[i].num("value"), 1);
        }
    }
    ASSERT_EQ(steps.size(), 30u);
    for (size_t s = 1; s < steps.size(); ++s) {
        int ticks = 0;
        for (size_t i = steps[s - 1]; i < steps[s]; ++i) ticks += ev[i].ev == "tick";
        EXPECT_EQ(ticks, 2) << "step " << s;
        // The first step starts at no particular phase of the tick; the others right after one.
        if (s >= 2) {
            EXPECT_EQ(ev[steps[s]].t - ev[steps[s - 1]].t, 2 * vpc::kTickPeriod) << "step " << s;
        }
    }
}

}  // namespace
