// A fresh virtual PC whose Sound Blaster (unless told otherwise there is one at 0x220) has its
// sound collected sample by sample.
#pragma once

#include <span>
#include <vector>

#include "support/collect_audio.h"
#include "support/program_harness.h"

namespace testing_support {

struct SoundBlasterRig {
    ProgramHarness harness;
    bool card = true;
    int irq = vpc::SoundBlaster::kIrq;  // the card's jumpers
    int dmaChannel = vpc::SoundBlaster::kDmaChannel;
    vpc::DmaController* dma = nullptr;  // the board's, during and after a run
    vpc::SoundBlaster* sb = nullptr;    // null without a card
    CollectAudio audio;

    SoundBlasterRig() {
        harness.beforeRun = [this](vpc::Machine& m) {
            dma = &harness.lastBoard().dma();
            sb = harness.lastBoard().soundBlaster();
            m.setAudioSink(&audio);
        };
    }
    ProgramRun run(const std::function<void(vpc::Machine&)>& body) {
        harness.board.soundBlaster = card;
        harness.board.soundBlasterIrq = irq;
        harness.board.soundBlasterDma = dmaChannel;
        return harness.run(body);
    }
    const std::vector<vpc::TraceLog::Event>& events() { return harness.trace.events(); }
};

}  // namespace testing_support
