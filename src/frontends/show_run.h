// One run of the show on a fresh virtual PC: the pack's blocks and stored data loaded as the
// program's image, the machine set up from the run's options.
#pragma once

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "pack/show_pack.h"
#include "pc/program.h"
#include "vpc/devices/sound_blaster/sound_blaster.h"
#include "vpc/machine.h"

namespace frontends {

struct RunOptions {
    const vpc::Profile* profile = nullptr;  // null: the default
    std::filesystem::path dosDirectory = ".";
    uint32_t startTicks = 0;      // time of day at power-on, in BIOS ticks
    std::vector<vpc::Time> keys;  // a Space key arrives at each of these virtual times
    vpc::Time timeLimit = 0;      // 0: none
    vpc::Trace* trace = nullptr;
    vpc::FrameSink* frameSink = nullptr;
    vpc::AudioSink* audioSink = nullptr;
    bool soundBlaster = true;                              // false: no card answers at 0x220
    int soundBlasterDma = vpc::SoundBlaster::kDmaChannel;  // the card's 8-bit DMA jumper
    // After a program that exits: the machine idles this long at the DOS prompt with the exit
    // screen on show, as a render holds its last picture. holdStarts is told when it begins.
    vpc::Time hold = 0;
    std::function<void(vpc::Machine&, vpc::Time from, vpc::Time until)> holdStarts;
    // The machine switches off at the next frame once this holds non-zero (output::stopFlag()).
    const volatile std::sig_atomic_t* stop = nullptr;
    // The frame sink sees the run from this moment on (StartAtGate); the audio sinks are told
    // by their owner.
    vpc::Time startAt = 0;
    // Called when the program has ended, with the machine still standing.
    std::function<void(vpc::Machine&)> afterRun;
};

constexpr uint16_t kSpaceKey = 0x3920;

struct ShowRunResult {
    vpc::RunResult result;
    vpc::Time endTime = 0;            // when the program ended
    vpc::Time shownUntil = 0;         // the end of the hold (endTime without one)
    std::vector<uint8_t> textScreen;  // the 4,000 bytes of colour text memory at the end
    uint8_t cursorRow = 0;
    uint8_t cursorColumn = 0;
    uint8_t videoMode = 0;
    int bankRefusal = 0;  // why the program left standard.bnk unread (0: it did not)
};

ShowRunResult runShowOnce(const pack::ShowPack& pack, const RunOptions& options);

}  // namespace frontends
