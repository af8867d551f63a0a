// The Sound Blaster's digital sound processor (DSP) at ports 0x220-0x22F, interrupt line 7 and
// DMA channel 1 (the factory jumpers; both can be set otherwise), with its 8-bit DAC as one of
// the machine's sound sources.
//
//   0x226  write: reset. 1 starts it, 0 ends it; a pulse of at least 3 us makes the DSP answer
//          0xAA in its read buffer about 100 us later. Until then it takes no commands.
//   0x22A  read: the next byte of the read buffer
//   0x22C  write: a command or its data; read: bit 7 set while the DSP cannot take a byte
//   0x22E  read: bit 7 set while the read buffer holds a byte; reading it acknowledges the
//          DSP's interrupt (the line drops, so the next interrupt can be signalled)
//
// Commands: 0x10 v direct output of one sample; 0x14 lo hi 8-bit single-cycle DMA output of
// (hi:lo) + 1 samples; 0x40 tc time constant, rate 1,000,000 / (256 - tc); 0x80 lo hi silence for
// (hi:lo) + 1 samples; 0xD0 halt DMA; 0xD4 continue DMA; 0xD1 / 0xD3 speaker on / off; 0xD8
// speaker status (0xFF on, 0x00 off); 0xE1 version (major, minor); 0xF2 raise the interrupt.
//
// DMA output takes one byte from its channel (the factory setting is 1) per sample period, each at
// its own virtual time, and holds it as the DAC level (8-bit unsigned, centred on 128) for that
// period; when the last byte has played its period, the DSP raises IRQ 7. A channel that cannot
// serve (masked, past its terminal count) stalls the output, which asks again one period later. The
// DAC is heard only while the speaker is on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vpc/audio/audio_source.h"
#include "vpc/devices/port_device.h"
#include "vpc/devices/sound_blaster/dma_controller.h"
#include "vpc/time.h"

namespace vpc {

class Machine;

class SoundBlaster : public PortDevice, public AudioSource {
  public:
    static constexpr uint16_t kFirstPort = 0x220;
    static constexpr uint16_t kLastPort = 0x22F;
    static constexpr int kIrq = 7;
    static constexpr int kDmaChannel = 1;
    static constexpr uint8_t kVersionMajor = 2;
    static constexpr uint8_t kVersionMinor = 1;
    static constexpr uint64_t kResetPulse_us = 3;
    static constexpr uint64_t kResetAnswer_us = 100;
    // After taking a byte the DSP needs this long before it can take the next.
    static constexpr uint64_t kWriteBusy_ns = 2000;
    // Output scale of one DAC step; full swing is half the mixed stream's range, which leaves
    // room for the FM synthesizer.
    static constexpr int32_t kDacStep = 128;

    // `irq` and `dmaChannel` are the interrupt line and the 8-bit DMA channel the card's
    // jumpers select; the factory settings are 7 and 1.
    SoundBlaster(Machine& machine, DmaController& dma, int irq = kIrq,
                 int dmaChannel = kDmaChannel);
    // Puts the card's ports on the machine's bus and its DAC into the machine's sound.
    void attach(Machine& machine);

    void portOut(uint16_t port, uint8_t value, Time now) override;
    uint8_t portIn(uint16_t port, Time now) override;
    void mixInto(uint64_t firstSample, std::span<int32_t> out) override;

    bool speakerOn() const { return speakerOn_; }
    uint8_t timeConstant() const { return timeConstant_; }
    uint8_t dacLevel() const { return dacLevel_; }
    bool outputRunning() const { return output_ != Output::idle && !halted_; }
    uint32_t writesLost() const { return writesLost_; }

  private:
    enum class Output : uint8_t { idle, dma, silence };
    struct LevelChange {
        Time t = 0;
        int32_t value = 0;
    };

    void command(uint8_t byte, Time now);
    void execute(Time now);
    void resetDsp(Time now);
    void startOutput(Output kind, uint32_t length, Time now);
    void onSample(Time due);
    void finishOutput();
    Time sampleTime(uint64_t k) const;
    void setDac(uint8_t level, Time t);
    void setSpeaker(bool on, Time t);
    void recordOutput(Time t);
    void pushRead(uint8_t byte);

    Machine& machine_;
    DmaController& dma_;
    int irq_ = kIrq;
    int dmaChannel_ = kDmaChannel;
    int sampleEvent_ = -1;
    int readyEvent_ = -1;
    int forcedIrqEvent_ = -1;

    // Reset and the port protocol.
    bool resetLine_ = false;
    Time resetStart_ = 0;
    bool accepting_ = true;
    Time busyUntil_ = 0;
    uint32_t writesLost_ = 0;
    uint8_t readBuffer_[16] = {};
    uint8_t readHead_ = 0;
    uint8_t readCount_ = 0;
    uint8_t lastRead_ = 0xFF;

    // The command being assembled.
    uint8_t command_ = 0;
    uint8_t argsNeeded_ = 0;
    uint8_t argsHave_ = 0;
    uint8_t args_[2] = {};

    // Output.
    uint8_t timeConstant_ = 0;
    Output output_ = Output::idle;
    bool halted_ = false;
    uint8_t outputConstant_ = 0;  // the time constant the running output was started with
    Time outputStart_ = 0;        // time of sample 0 (after a continue: of the next sample)
    uint64_t outputIndex_ = 0;    // the next sample, counted from outputStart_
    uint32_t outputLength_ = 0;
    uint32_t outputDone_ = 0;
    bool irqLine_ = false;

    // The DAC and what it sounds like.
    uint8_t dacLevel_ = 128;
    bool speakerOn_ = false;
    int32_t heard_ = 0;                 // what the last recorded change left on the output
    int32_t mixed_ = 0;                 // the output value at the last mixed sample
    std::vector<LevelChange> changes_;  // not yet mixed, in time order
};

}  // namespace vpc
