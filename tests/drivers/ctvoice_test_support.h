// Shared pieces of the speech driver's tests: the driver called as the program calls it, the
// card's outputs read back from the trace, and the machine's sound cut into runs of one level.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/ctvoice/ctvoice.h"
#include "program/data_segment.h"
#include "support/sound_blaster_rig.h"
#include "support/voice_file.h"
#include "voice/voice.h"
#include "vpc/machine.h"

namespace ctvoice_test {

using vpc::Time;

inline uint16_t call(uint16_t function, uint16_t value = 0, pc::FarPtr pointer = {}) {
    return pc::callDriver(function, value, pointer);
}
inline volatile uint16_t& voiceStatus() {
    return show::ds().voice.voiceStatus;
}
inline pc::FarPtr voices(uint16_t offset) {
    return show::blockPtr(assets::blockVoices, offset);
}
inline void waitUs(vpc::Machine& m, uint64_t us) {
    const Time end = m.now() + vpc::fromMicroseconds(us);
    while (m.now() < end) pc::busyLoop(10);
}
// Waits until voiceStatus is 0 (at most `limit_us`); returns when it became so.
inline Time waitForSilence(vpc::Machine& m, uint64_t limit_us) {
    const Time end = m.now() + vpc::fromMicroseconds(limit_us);
    while (voiceStatus() != 0 && m.now() < end) pc::busyLoop(1);
    return m.now();
}
// Microseconds a sample lasts at time constant tc.
inline uint64_t period_us(uint8_t tc) {
    return 256 - tc;
}

// One output the DSP ran: when, whether by DMA, how many samples, at which time constant.
struct Output {
    Time t;
    bool dma;
    int64_t length;
    int64_t tc;
};
inline std::vector<Output> allOutputs(testing_support::SoundBlasterRig& rig) {
    std::vector<Output> out;
    for (const auto& e : rig.events()) {
        if (e.ev == "sb_output") {
            out.push_back(Output{e.t, e.num("dma") == 1, e.num("length"), e.num("tc")});
        }
    }
    return out;
}
// Initialisation ends with a transfer of one sample by DMA, which has to raise the card's
// interrupt: the end of that transfer, or 0 when there was none.
inline Time startupTransferEnd(testing_support::SoundBlasterRig& rig) {
    const auto all = allOutputs(rig);
    if (all.empty() || !all.front().dma || all.front().length != 1) return 0;
    for (const auto& e : rig.events()) {
        if (e.ev == "sb_end" && e.t > all.front().t) return e.t;
    }
    return 0;
}
// The outputs after initialisation: those of the clips.
inline std::vector<Output> outputs(testing_support::SoundBlasterRig& rig) {
    const Time after = startupTransferEnd(rig);
    std::vector<Output> out;
    for (const Output& o : allOutputs(rig)) {
        if (o.t > after) out.push_back(o);
    }
    return out;
}
// The times of one kind of event after initialisation.
inline std::vector<Time> eventTimes(testing_support::SoundBlasterRig& rig, const char* ev) {
    const Time after = startupTransferEnd(rig);
    std::vector<Time> out;
    for (const auto& e : rig.events()) {
        if (e.ev == ev && e.t > after) out.push_back(e.t);
    }
    return out;
}

// The sound as runs of one DAC level (128 where nothing is heard).
struct Run {
    size_t first;   // output sample index
    size_t length;  // in output samples
    int level;
};
inline std::vector<Run> runs(const std::vector<int16_t>& samples) {
    std::vector<Run> out;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int level = samples[i] / vpc::SoundBlaster::kDacStep + 128;
        if (out.empty() || out.back().level != level) {
            out.push_back(Run{i, 1, level});
        } else {
            ++out.back().length;
        }
    }
    return out;
}
inline size_t sampleIndex(Time t) {
    return size_t(t / vpc::kAudioSamplePeriod);
}
// The levels heard from output sample `from` on, silence left out.
inline std::vector<uint8_t> heardLevels(const std::vector<int16_t>& samples, size_t from = 0,
                                        size_t to = SIZE_MAX) {
    std::vector<uint8_t> out;
    for (const Run& r : runs(samples)) {
        if (r.first < from || r.first >= to || r.level == 128) continue;
        out.push_back(uint8_t(r.level));
    }
    return out;
}
inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace ctvoice_test
