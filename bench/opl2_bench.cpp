// The OPL2 model's speed: seconds of audio made per second of CPU. The benchmark's
// "audio_seconds_per_second" counter is that ratio; the show needs it well above 1 (the goal is
// 200 on one core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "opl2_show_writes.h"
#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/devices/opl2/opl2_device.h"

namespace {

constexpr double kSampleRate_hz = 3579545.0 / 72.0;
constexpr size_t kBlock = 4096;

void writeVoice(vpc::Opl2Chip& chip, uint8_t mod, uint8_t car) {
    // A bright, sustained two-operator sound with vibrato and tremolo, feedback 5.
    chip.writeRegister(0x20 + mod, 0xE1);
    chip.writeRegister(0x20 + car, 0xE2);
    chip.writeRegister(0x40 + mod, 0x92);
    chip.writeRegister(0x40 + car, 0x40);
    chip.writeRegister(0x60 + mod, 0xF2);
    chip.writeRegister(0x60 + car, 0xF3);
    chip.writeRegister(0x80 + mod, 0x24);
    chip.writeRegister(0x80 + car, 0x36);
    chip.writeRegister(0xE0 + mod, 0x01);
    chip.writeRegister(0xE0 + car, 0x02);
}

void keyChannel(vpc::Opl2Chip& chip, int ch, int fnum, int block) {
    chip.writeRegister(0xC0 + ch, 0x0A);
    chip.writeRegister(0xA0 + ch, fnum & 0xFF);
    chip.writeRegister(0xB0 + ch, 0x20 | (block << 2) | (fnum >> 8));
}

void report(benchmark::State& state) {
    const double samples = double(state.iterations()) * kBlock;
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(samples / kSampleRate_hz, benchmark::Counter::kIsRate);
}

void BM_Opl2NineChannels(benchmark::State& state) {
    vpc::Opl2Chip chip;
    chip.writeRegister(0x01, 0x20);
    chip.writeRegister(0xBD, 0xC0);
    const int fnums[9] = {0x157, 0x181, 0x1B1, 0x1E5, 0x221, 0x263, 0x287, 0x16B, 0x198};
    for (int ch = 0; ch < 9; ++ch) {
        const uint8_t mod = static_cast<uint8_t>((ch / 3) * 8 + ch % 3);
        writeVoice(chip, mod, mod + 3);
        keyChannel(chip, ch, fnums[ch], 3 + ch % 3);
    }
    std::vector<int16_t> out(kBlock);
    for (auto _ : state) {
        chip.generate(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Opl2NineChannels);

void BM_Opl2RhythmMode(benchmark::State& state) {
    vpc::Opl2Chip chip;
    chip.writeRegister(0xBD, 0x20);
    for (int ch = 0; ch < 6; ++ch) {
        const uint8_t mod = static_cast<uint8_t>((ch / 3) * 8 + ch % 3);
        writeVoice(chip, mod, mod + 3);
        keyChannel(chip, ch, 0x157 + ch * 40, 4);
    }
    for (uint8_t off : {0x10, 0x13, 0x11, 0x14, 0x12, 0x15}) {
        chip.writeRegister(0x20 + off, 0x01);
        chip.writeRegister(0x40 + off, 0x00);
        chip.writeRegister(0x60 + off, 0xF4);
        chip.writeRegister(0x80 + off, 0xF4);
    }
    chip.writeRegister(0xA6, 0x57);
    chip.writeRegister(0xB6, 0x09);
    chip.writeRegister(0xA7, 0x01);
    chip.writeRegister(0xB7, 0x0A);
    chip.writeRegister(0xA8, 0x57);
    chip.writeRegister(0xB8, 0x09);
    std::vector<int16_t> out(kBlock);
    int strike = 0;
    for (auto _ : state) {
        // Strike all five drums again every block, as a song would.
        chip.writeRegister(0xBD, 0x20);
        chip.writeRegister(0xBD, 0x3F);
        chip.generate(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        ++strike;
    }
    benchmark::DoNotOptimize(strike);
    report(state);
}
BENCHMARK(BM_Opl2RhythmMode);

void BM_Opl2Silent(benchmark::State& state) {
    vpc::Opl2Chip chip;
    std::vector<int16_t> out(kBlock);
    for (auto _ : state) {
        chip.generate(out.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    report(state);
}
BENCHMARK(BM_Opl2Silent);

using opl2bench::ChipWrite;
using opl2bench::ChipWriteRecorder;
using opl2bench::showMusic;

void BM_Opl2ShowMusic(benchmark::State& state) {
    const ChipWriteRecorder& music = showMusic();
    std::vector<int16_t> out(music.endSample);
    for (auto _ : state) {
        vpc::Opl2Chip chip;
        uint64_t done = 0;
        for (const ChipWrite& w : music.writes) {
            chip.generate(out.data() + done, w.sample - done);
            done = w.sample;
            chip.writeRegister(w.reg, w.value);
        }
        chip.generate(out.data() + done, music.endSample - done);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(state.iterations()) * double(music.endSample) / kSampleRate_hz,
                           benchmark::Counter::kIsRate);
    state.counters["writes"] = double(music.writes.size());
}
BENCHMARK(BM_Opl2ShowMusic)->Unit(benchmark::kMillisecond);

}  // namespace
