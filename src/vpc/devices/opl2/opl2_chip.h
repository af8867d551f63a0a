// The YM3812 (OPL2) FM synthesizer: nine two-operator channels, or six channels and five drums,
// one mono output sample every 72 master clocks (3,579,545 Hz / 72 = 49,715.9 Hz).
//
// The register images are the chip's state as written; everything the generator needs is decoded
// from them. A few derived values (phase steps, base attenuations, envelope rates) are cached per
// operator and refreshed whenever a register they depend on is written, so a sample costs only
// table look-ups and adds.
//
// Register map (address written to port 0x388, data to 0x389):
//
//   0x01        7 6 5 4 3 2 1 0
//               . . W . . . . .     W  waveform select enable: 0 = waveform writes dropped
//   0x02        T T T T T T T T     timer 1 preset; counts up every 80.5 us, overflows at 256
//   0x03        T T T T T T T T     timer 2 preset; counts up every 321.8 us
//   0x04        R 1 2 . . . s S     R  clear both timer flags (the other bits are then ignored)
//                                   1/2 mask timer 1/2 (a masked timer never raises its flag)
//                                   S/s start timer 1/2 (loads the preset); 0 stops it
//   0x08        C N . . . . . .     C  composite-sine speech mode (not modelled)
//                                   N  note select: which F-number bit splits the octave for
//                                      key scaling (0: bit 9, 1: bit 8)
//
//   Operator registers: base + operator offset. Offsets 0x00-0x15, skipping 0x06, 0x07, 0x0E,
//   0x0F; offset o belongs to channel 3*(o>>3) + (o&7)%3, as its modulator when (o&7) < 3 and as
//   its carrier otherwise.
//
//   0x20-0x35   A V E K M M M M     A  tremolo on      V  vibrato on
//                                   E  envelope type: 1 = hold at the sustain level while keyed,
//                                      0 = decay on through the sustain level at the release rate
//                                   K  key scale rate  M  frequency multiplier (0 = 1/2, 1-15)
//   0x40-0x55   L L T T T T T T     L  key scale level: 0 none, 1 3 dB/oct, 2 1.5 dB/oct,
//                                      3 6 dB/oct;   T  total level, 0.75 dB a step
//   0x60-0x75   A A A A D D D D     attack rate, decay rate
//   0x80-0x95   S S S S R R R R     sustain level (3 dB a step, 15 = 93 dB), release rate
//   0xE0-0xF5   . . . . . . W W     waveform: 0 sine, 1 half sine, 2 rectified sine,
//                                   3 rising quarters of the rectified sine
//
//   Channel registers: base + channel (0-8).
//
//   0xA0-0xA8   F F F F F F F F     F-number bits 0-7
//   0xB0-0xB8   . . K B B B F F     K  key on   B  block (octave)   F  F-number bits 8-9
//   0xC0-0xC8   . . . . B B B C     B  modulator self-feedback (0 none, 1-7: pi/16 ... 4 pi)
//                                   C  connection: 0 = modulator drives the carrier's phase,
//                                      1 = both operators are heard side by side
//
//   0xBD        A V R b s t c h     A  tremolo depth (0: 1 dB, 1: 4.8 dB)
//                                   V  vibrato depth (0: 7 cents, 1: 14 cents)
//                                   R  rhythm mode: channels 6-8 become the five drums
//                                   b s t c h  key bass drum, snare, tom-tom, cymbal, hi-hat
//
// Status (read at port 0x388):  I 1 2 0 0 0 0 0   I  a flag is up;  1/2  timer 1/2 overflowed.
//
// In rhythm mode the bass drum is channel 6 (both operators, output doubled); the hi-hat and
// snare drum are the modulator and carrier of channel 7, the tom-tom and cymbal the modulator and
// carrier of channel 8, each heard alone and doubled. The hi-hat and cymbal take their phase from
// bits of both the hi-hat's and the cymbal's phase counters mixed with a noise generator; the
// snare drum takes its phase from the hi-hat's counter and the noise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vpc {

class Opl2Chip {
  public:
    static constexpr uint32_t kMasterClock_hz = 3579545;
    static constexpr uint32_t kClocksPerSample = 72;
    static constexpr int kChannelCount = 9;
    static constexpr int kOperatorCount = 18;
    static constexpr uint16_t kMaxAttenuation = 511;  // envelope units of 0.1875 dB
    // Decay, sustain and release jump to kMaxAttenuation once they reach this.
    static constexpr uint16_t kJumpToSilence = 0x1F8;

    enum class EnvelopeStage : uint8_t { attack, decay, sustain, release };

    Opl2Chip();

    // Power-on state: every register 0, every envelope at full attenuation, timers stopped.
    void reset();
    void writeRegister(uint8_t reg, uint8_t value);
    uint8_t status() const { return status_; }
    uint8_t registerImage(uint8_t reg) const { return regs_[reg]; }

    // One native output sample; the chip's state moves on by one sample period.
    int16_t generateSample();
    void generate(int16_t* out, size_t n);

    // True when every operator is released at full attenuation: until a key goes on the output
    // is then only the -1s of the operators in the negative half of their wave.
    bool silent() const { return activeOperators_ == 0; }

    // The envelope of the operator at register offset `offset` (0x00-0x15): its attenuation in
    // units of 0.1875 dB before total level, key scale level and tremolo, and its stage.
    uint16_t envelopeAttenuation(uint8_t offset) const;
    EnvelopeStage envelopeStage(uint8_t offset) const;

    // The operator number (0-17) of a register offset, or -1 for the four unused offsets.
    static int operatorOfOffset(uint8_t offset);

  private:
    struct Operator {
        // Running state.
        uint32_t phase = 0;  // top 10 bits index one cycle of the waveform
        uint16_t attenuation = kMaxAttenuation;
        EnvelopeStage stage = EnvelopeStage::release;
        bool keyed = false;
        // The channel's registers A0 and B0 as this operator last took them up.
        uint8_t channelA = 0;
        uint8_t channelB = 0;
        bool rhythmKey = false;  // its drum's key bit in 0xBD, as last taken up
        // Cached from the register images.
        uint32_t phaseStep = 0;
        uint16_t baseAttenuation = 0;  // total level + key scale level, envelope units
        uint16_t sustainLevel = 0;
        uint8_t wave = 0;          // the waveform last taken while waveform select was on
        uint16_t tremoloMask = 0;  // 0xFFFF when the tremolo bit is set
        // Envelope + base + tremolo, capped at full attenuation, in sine-ROM units (x 8).
        uint16_t level = kMaxAttenuation << 3;
        uint8_t rate = 0;  // effective rate of the current stage, 0-63
        // When the envelope moves: on envelope clocks with the low `env_shift` bits clear, at
        // the sub-steps of `env_pattern` (bit i for sub-step i), by `env_step` units.
        uint32_t envMask = 0;
        uint8_t envShift = 0;
        uint8_t envPattern = 0;
        uint8_t envStep = 0;
        bool active = false;  // not released at full attenuation
    };
    struct Channel {
        int32_t feedback[2] = {0, 0};  // the modulator's last two outputs
        // Cached from register 0xC0 + channel.
        uint8_t feedbackShift = 0;  // 9 - feedback, or 0 for none
        bool additive = false;      // connection 1
    };
    struct Timer {
        uint8_t counter = 0;
        bool running = false;
    };
    // The chip-wide counters: envelope clock, tremolo and vibrato positions, noise register.
    struct Clocks {
        uint32_t envelope = 0;
        uint32_t samples = 0;
        uint16_t tremoloPosition = 0;  // 0-209, one step every 64 samples
        uint8_t vibratoPosition = 0;   // 0-7, one step every 1,024 samples
        uint16_t tremoloAttenuation = 0;
        uint32_t noise = 1;               // 23-bit shift register
        uint32_t previousNoise = 0;       // the register at the start of the last sample
        uint32_t previousHiHatIndex = 0;  // the hi-hat operator's phase on the last sample
    };

    uint8_t operatorRegister(uint8_t base, int op) const;
    static int channelOfOperator(int op);
    // The F-number and block of an operator's channel, as the operator has taken them up.
    uint16_t channelFnumber(int op) const;
    uint8_t channelBlock(int op) const;
    static bool takesChannelLate(int op);
    static bool takesRhythmKeyLate(int op);
    void takeChannel(int op);
    void takeChannelWrite(int channel);
    void takeLateChannels();
    void writeOperatorRegister(int op, uint8_t reg, uint8_t value);
    bool lateMakesNoDifference(int op, uint8_t reg) const;
    void takeLateWrites();
    void takeRhythmKey(int op);
    bool anyLate() const { return lateChannels_ != 0 || lateCount_ != 0 || lateRhythmKeys_; }
    bool rhythmMode() const { return (regs_[0xBD] & 0x20) != 0; }

    void refreshOperator(int op);
    void refreshPhaseStep(int op);
    void refreshRate(int op);
    void updateKeys();
    void keyOn(int op);
    void keyOff(int op);
    void keyHiHatEarly();
    void setStage(int op, EnvelopeStage stage);
    void stepEnvelope(int op);
    void updateActive(Operator& o);
    void refreshLevel(Operator& o) const;
    void refreshTremolo();
    void stepTimers();
    void writeTimerControl(uint8_t value);

    // Generation, in chunks of at most kChunk_samples that end where the tremolo moves on.
    static constexpr size_t kChunk_samples = 64;
    static uint64_t dueSteps(const Operator& o, uint32_t clock, size_t from, size_t n);
    void stepDue(int op, uint32_t clock, size_t j, size_t n, uint64_t& due);
    template <typename Index, typename Take, typename Muted>
    void runOperator(int op, size_t n, uint32_t clock, Index index, Take take, Muted muted);
    static bool isQuiet(const Operator& o, bool moves);
    static bool isSilent(const Operator& o);
    struct Chain {  // a modulator with feedback
        int op;
        int channel;
        int32_t* out;
        int32_t* heard;  // the output as mixed (0 while silent), for connection 1; else null
    };
    template <int N>
    void runChains(const Chain* chains, size_t n, uint32_t clock);
    void renderModulators(int channels, size_t n, uint32_t clock, int32_t (*modOut)[kChunk_samples],
                          int32_t (*modHeard)[kChunk_samples]);
    void renderCarrier(int channel, const int32_t* modOut, const int32_t* modHeard, int32_t* mix,
                       size_t n, uint32_t clock, bool drum);
    void renderDrums(int32_t* mix, size_t n, uint32_t clock);
    void renderChunk(int32_t* mix, size_t n);
    void advanceClocks(size_t n);

    std::array<uint8_t, 256> regs_{};
    std::array<Operator, kOperatorCount> ops_{};
    std::array<Channel, kChannelCount> channels_{};
    Timer timer1_{};
    Timer timer2_{};
    Clocks clocks_{};
    uint8_t status_ = 0;
    int activeOperators_ = 0;    // operators not released at full attenuation
    uint16_t lateChannels_ = 0;  // channels written whose late operators take it next sample
    // Operator register writes waiting for the next sample to pass.
    static constexpr int kOperatorTakingWritesAtOnce = 14;
    static constexpr int kLateWrites = 256;
    struct LateWrite {
        uint8_t reg;
        uint8_t value;
    };
    std::array<LateWrite, kLateWrites> late_{};
    int lateCount_ = 0;
    bool noiseAdvanced_ = false;  // the chunk's drums have moved the noise register on
    bool lateRhythmKeys_ = false;
};

}  // namespace vpc
