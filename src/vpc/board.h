// The whole PC the show runs on: the machine (clock, memory, interrupt controller, timer, VGA,
// keyboard, BIOS and DOS), the FM synthesizer at 0x388, the main board's DMA controller and,
// when one is fitted, a Sound Blaster at 0x220. The front ends, the tests, the benchmarks and the
// fuzz targets all build their PC as a Board.
#pragma once

#include <optional>

#include "pc/program.h"
#include "vpc/devices/opl2/opl2_audio.h"
#include "vpc/devices/opl2/opl2_device.h"
#include "vpc/devices/sound_blaster/dma_controller.h"
#include "vpc/devices/sound_blaster/sound_blaster.h"
#include "vpc/machine.h"

namespace vpc {

struct BoardConfig {
    MachineConfig machine;     // the profile, the DOS directory, the clock at power-on, the trace
    bool soundBlaster = true;  // false: no card answers at 0x220
    int soundBlasterIrq = SoundBlaster::kIrq;         // the line the card's jumper selects
    int soundBlasterDma = SoundBlaster::kDmaChannel;  // the 8-bit DMA channel its jumper selects
    // false: the synthesizer's output is not mixed (a harness that looks only at what the
    // program writes to it, at many inputs a second).
    bool mixSynthesizer = true;
};

class Board {
  public:
    explicit Board(const BoardConfig& config = {});
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Loads the program and runs it to its end (Machine::run).
    RunResult run(const pc::ProgramImage& image) { return machine_.run(image); }

    Machine& machine() { return machine_; }
    Opl2Device& opl2() { return opl2_; }
    DmaController& dma() { return dma_; }
    // Null when no card is fitted.
    SoundBlaster* soundBlaster() { return soundBlaster_ ? &*soundBlaster_ : nullptr; }

  private:
    Machine machine_;
    Opl2Device opl2_;
    Opl2Audio opl2Audio_{opl2_};
    DmaController dma_;
    std::optional<SoundBlaster> soundBlaster_;
};

}  // namespace vpc
