#include "vpc/board.h"

namespace vpc {

// The devices go onto the bus in this order; the mix adds the synthesizer before the card.
Board::Board(const BoardConfig& config) : machine_(config.machine), dma_(machine_.memory()) {
    machine_.attachPorts(Opl2Device::kAddressPort, Opl2Device::kDataPort, &opl2_);
    if (config.mixSynthesizer) machine_.attachAudio(&opl2Audio_);
    dma_.attach(machine_);
    if (config.soundBlaster) {
        soundBlaster_.emplace(machine_, dma_, config.soundBlasterIrq, config.soundBlasterDma)
            .attach(machine_);
    }
}

}  // namespace vpc
