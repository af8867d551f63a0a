// Palette output: what reaches the DAC, in which bursts, at which moment of the display frame.
#include "gfx/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "program/data_segment.h"
#include "support/program_harness.h"
#include "vpc/devices/vga.h"
#include "vpc/pc_binding.h"

namespace {

using testing_support::ProgramHarness;
using vpc::Time;
using vpc::Vga;

// Keeps the trace and, at every DAC burst, what the DAC holds after it.
class DacTrace : public vpc::Trace {
  public:
    struct Burst {
        Time t;
        int64_t first, bytes;
        bool viaBios;
        std::array<uint8_t, 768> dac;
    };
    void event(Time t, const char* ev, std::initializer_list<Field> fields) override {
        log.event(t, ev, fields);
        if (std::string_view(ev) != "dac_write") return;
        Burst b{t, 0, 0, false, vpc::PcBinding::machine().vga().dac()};
        for (const Field& f : fields) {
            if (std::string_view(f.name) == "first") b.first = f.number;
            if (std::string_view(f.name) == "bytes") b.bytes = f.number;
            if (std::string_view(f.name) == "via") b.viaBios = true;
        }
        bursts.push_back(b);
    }
    vpc::TraceLog log;
    std::vector<Burst> bursts;
};

// A palette with every component value 0-63 in it; entry 0 is (42, 7, 63).
std::array<uint8_t, 768> testPalette() {
    std::array<uint8_t, 768> p{};
    for (int i = 0; i < 768; ++i) p[i] = uint8_t((i * 37 + 5) % 64);
    p[0] = 42;
    p[1] = 7;
    p[2] = 63;
    return p;
}

std::array<uint8_t, 768> darkened(int level) {
    std::array<uint8_t, 768> p = testPalette();
    for (uint8_t& v : p) v = uint8_t(v > level ? v - level : 0);
    return p;
}

struct PaletteRig {
    ProgramHarness h;
    DacTrace dac;
    explicit PaletteRig(const char* profile = nullptr) {
        h.config.trace = &dac;
        if (profile) h.config.profile = vpc::findProfile(profile);
        const auto p = testPalette();
        std::copy(p.begin(), p.end(), h.pack.stored.masterPalette);
    }
};

// The length of fadeOut's busy wait on the machine's profile.
Time busyWait(const vpc::Machine& m) {
    return vpc::cyclesToTime(uint64_t(gfx::fadeOutDelay) * m.profile().loopTurn_cycles,
                             m.profile().cpu_hz);
}

// The start of the vertical retrace in progress or last begun at t.
Time retraceBefore(Time t) {
    return Vga::frameTime(Vga::frameAtOrAfter(t + 1) - 1);
}

TEST(Palette, TheStartupLoadsSendMasterPaletteUnchanged) {
    PaletteRig s;
    s.h.run([&](vpc::Machine& m) {
        gfx::detectCpu();
        pc::biosSetVideoMode(0x13);
        gfx::setPaletteBios();
        EXPECT_EQ(m.vga().dac(), testPalette());
        pc::biosSetVideoMode(0x13);  // the standard palette again
        show::ds().gfx.fadeStep = -2;
        show::ds().gfx.fadeLevel = 0;
        gfx::applyFade();
        EXPECT_EQ(show::ds().gfx.fadeLevel, 0);
    });
    ASSERT_EQ(s.dac.bursts.size(), 2u);
    EXPECT_TRUE(s.dac.bursts[0].viaBios);
    EXPECT_FALSE(s.dac.bursts[1].viaBios);
    EXPECT_EQ(s.dac.bursts[1].bytes, 768);
    EXPECT_EQ(s.dac.bursts[1].dac, testPalette());
}

TEST(Palette, ApplyFadeSubtractsTheNewLevelFromEveryComponent) {
    struct Case {
        int8_t level, step;
        int8_t after;
    };
    const Case cases[] = {
        {8, 2, 10},                 // 42 becomes 32, 7 becomes 0
        {0, -2, 0},                 // clamped at full brightness
        {3, -2, 1},   {61, 2, 63},  // 63 and more: black
        {64, 2, 66},  {100, 27, 127},
        {120, 10, 0},  // 8-bit arithmetic: 130 wraps negative and is clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.level) << " + " << int(c.step));
        PaletteRig s;
        s.h.run([&](vpc::Machine&) {
            gfx::detectCpu();
            show::ds().gfx.fadeLevel = c.level;
            show::ds().gfx.fadeStep = c.step;
            gfx::applyFade();
            EXPECT_EQ(show::ds().gfx.fadeLevel, c.after);
        });
        ASSERT_EQ(s.dac.bursts.size(), 1u);
        EXPECT_EQ(s.dac.bursts[0].dac, darkened(c.after));
        EXPECT_EQ(s.dac.bursts[0].bytes, 768);
    }
    PaletteRig s;
    s.h.run([&](vpc::Machine&) {
        show::ds().gfx.fadeLevel = 8;
        show::ds().gfx.fadeStep = 2;
        gfx::applyFade();
    });
    EXPECT_EQ(s.dac.bursts.at(0).dac[0], 32);
    EXPECT_EQ(s.dac.bursts.at(0).dac[1], 0);
}

TEST(Palette, FadeOutWithoutAKeyDarkensInThirtyThreeBurstsWithThirtyOneWaits) {
    PaletteRig s;
    Time busy = 0;
    s.h.run([&](vpc::Machine& m) {
        busy = busyWait(m);
        gfx::detectCpu();
        gfx::fadeOut();
        EXPECT_EQ(show::ds().gfx.fadeLevel, 66);
    });
    const auto& b = s.dac.bursts;
    ASSERT_EQ(b.size(), 33u);
    for (size_t i = 0; i < b.size(); ++i) {
        const int level = i < 32 ? int(2 * (i + 1)) : 66;
        SCOPED_TRACE(testing::Message() << "burst " << i + 1 << ", level " << level);
        EXPECT_EQ(b[i].dac, darkened(level));
        EXPECT_EQ(b[i].bytes, 768);
        EXPECT_EQ(b[i].first, 0);
        if (i + 1 < b.size()) {
            const Time gap = b[i + 1].t - b[i].t;
            // After levels 2-62 the busy wait; after 64 straight on to the last burst.
            if (i < 31) {
                EXPECT_GE(gap, busy);
            } else {
                EXPECT_LT(gap, busy);
            }
        }
    }
}

TEST(Palette, EachBurstIsOneIndexWriteOfZeroAndStartsAsARetraceBegins) {
    PaletteRig s;
    s.h.run([&](vpc::Machine&) {
        gfx::detectCpu();
        gfx::fadeOut();
    });
    const auto& ev = s.dac.log.events();
    int bursts = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].ev != "dac_write") continue;
        ++bursts;
        // The event before the burst is its one index write.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(ev[i - 1].ev, "port_out");
        EXPECT_EQ(ev[i - 1].num("port"), 0x3C8);
        EXPECT_EQ(ev[i - 1].num("value"), 0);
        EXPECT_EQ(ev[i].num("bytes"), 768);
        // A few port cycles after the retrace's first line began.
        EXPECT_LT(ev[i].t - retraceBefore(ev[i].t), Vga::lineTime(1)) << "burst " << bursts;
    }
    int indexWrites = 0;
    for (const auto& e : ev) indexWrites += e.ev == "port_out" && e.num("port") == 0x3C8;
    EXPECT_EQ(bursts, 33);
    EXPECT_EQ(indexWrites, 33);
}

TEST(Palette, ARetraceAlreadyUnderWayIsLetGo) {
    // Called in the middle of a retrace, setPalette waits for the next one to begin.
    PaletteRig s;
    Time calledIn = 0;
    s.h.run([&](vpc::Machine& m) {
        gfx::detectCpu();
        const uint64_t n = Vga::frameAtOrAfter(m.now()) + 1;
        const Time target = Vga::frameTime(n) + Vga::lineTime(1);
        while (m.now() < target) pc::busyLoop(1);
        ASSERT_TRUE(pc::portIn(gfx::kInputStatus) & 0x08);
        calledIn = Vga::frameTime(n);
        gfx::setPalette(show::dsPtr(show::ds().masterPalette), 0, 255);
    });
    ASSERT_EQ(s.dac.bursts.size(), 1u);
    EXPECT_EQ(retraceBefore(s.dac.bursts[0].t), Vga::frameTime(Vga::frameAtOrAfter(calledIn + 1)));
    EXPECT_GT(s.dac.bursts[0].t, calledIn + Vga::lineTime(Vga::kRetraceLines));
}

TEST(Palette, AWaitingKeyCutsTheFadeToOneBlackBurstAndStaysInTheBuffer) {
    PaletteRig s;
    s.h.beforeRun = [](vpc::Machine& m) { m.pressKey(vpc::fromMicroseconds(100), 0x3920); };
    Time took = 0, busy = 0;
    bool stillWaiting = false;
    s.h.run([&](vpc::Machine& m) {
        busy = busyWait(m);
        gfx::detectCpu();
        while (!pc::biosKeyWaiting()) pc::busyLoop(1);
        const Time t0 = m.now();
        gfx::fadeOut();
        took = m.now() - t0;
        stillWaiting = pc::biosKeyWaiting();
        EXPECT_EQ(show::ds().gfx.fadeLevel, 66);
    });
    ASSERT_EQ(s.dac.bursts.size(), 1u);
    EXPECT_EQ(s.dac.bursts[0].dac, darkened(66));
    EXPECT_EQ(s.dac.bursts[0].bytes, 768);
    EXPECT_LT(took, busy);
    EXPECT_TRUE(stillWaiting);
}

TEST(Palette, An8088SendsTheSameBytesOneAtATime) {
    auto burstOn = [](const char* profile, uint8_t& flag) {
        PaletteRig s(profile);
        s.h.run([&](vpc::Machine&) {
            gfx::detectCpu();
            flag = show::ds().gfx.cpuIs286OrLater;
            show::ds().gfx.fadeLevel = 20;
            show::ds().gfx.fadeStep = 2;
            gfx::applyFade();
        });
        EXPECT_EQ(s.dac.bursts.size(), 1u);
        return s.dac.bursts.at(0);
    };
    uint8_t flag8088 = 9, flag386 = 9;
    const auto slow = burstOn("8088", flag8088);
    const auto fast = burstOn("386dx-33", flag386);
    EXPECT_EQ(flag8088, 0);
    EXPECT_EQ(flag386, 1);
    EXPECT_EQ(slow.bytes, 768);
    EXPECT_EQ(slow.dac, darkened(22));
    EXPECT_EQ(slow.dac, fast.dac);
}

}  // namespace
