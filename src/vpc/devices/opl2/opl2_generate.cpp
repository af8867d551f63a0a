// Sample generation. Between two register writes nothing but the chip's own counters changes, so
// the output is made in chunks that end where the tremolo moves on (every 64 samples; the
// vibrato moves every 1,024, on a tremolo boundary too). Within a chunk the tremolo, the vibrato
// and every phase step are constant and the operators do not affect one another except through
// their outputs, so each operator runs through the whole chunk at once: first the modulators,
// whose outputs the carriers then read.
#include <algorithm>
#include <bit>

#include "vpc/devices/opl2/opl2_chip.h"
#include "vpc/devices/opl2/opl2_tables.h"

namespace vpc {

using namespace opl2;

namespace {

// At or above this level (72 dB) the exponent shifts any magnitude (at most 4,084) down to 0,
// so an operator's output is only its sign: 0, or -1 in waveform 0's negative half.
constexpr uint32_t kQuietLevel = 12 << 8;

// The ring of the hi-hat and the cymbal, from 10-bit phases of the two.
inline uint32_t ringBit(uint32_t hh, uint32_t cy) {
    return (((hh >> 2) ^ (hh >> 7)) | ((hh >> 3) ^ (cy >> 5)) | ((cy >> 3) ^ (cy >> 5))) & 1;
}

// Noise: a 23-bit shift register that moves one place down 18 times a sample, the new bit (bit 0
// XOR bit 14) entering at bit 22. Nine steps at once: the nine new bits are bits 0-8 XOR bits
// 14-22, none of them made from a bit entered in the same nine steps.
inline uint32_t nextNoise(uint32_t n) {
    for (int half = 0; half < 2; ++half) n = (n >> 9) | (((n ^ (n >> 14)) & 0x1FF) << 14);
    return n;
}

// The register 63 and 64 samples on, from a register's three bytes: stepping is linear (XOR),
// so a whole chunk's steps are the XOR of what each byte's bits become.
struct NoiseJump {
    uint32_t after[2][3][256];  // [63 or 64 samples][byte][value]
};

NoiseJump buildNoiseJump() {
    NoiseJump t{};
    for (int which = 0; which < 2; ++which) {
        uint32_t column[23];
        for (int bit = 0; bit < 23; ++bit) {
            uint32_t n = 1u << bit;
            for (int i = 0; i < 63 + which; ++i) n = nextNoise(n);
            column[bit] = n;
        }
        for (int b = 0; b < 3; ++b) {
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t x = 0;
                for (int i = 0; i < 8 && 8 * b + i < 23; ++i) {
                    if ((v >> i) & 1) x ^= column[8 * b + i];
                }
                t.after[which][b][v] = x;
            }
        }
    }
    return t;
}

const NoiseJump kNoiseJump = buildNoiseJump();

inline uint32_t jumpNoise(uint32_t n, int which) {
    const auto& t = kNoiseJump.after[which];
    return t[0][n & 0xFF] ^ t[1][(n >> 8) & 0xFF] ^ t[2][(n >> 16) & 0x7F];
}

}  // namespace

// True when the operator's output stays its sign alone for the whole chunk. Decay, sustain and
// release only ever raise the attenuation: once quiet, quiet to the end of the chunk.
inline bool Opl2Chip::isQuiet(const Operator& o, bool moves) {
    return o.level >= kQuietLevel && (o.stage != EnvelopeStage::attack || !moves);
}

// The samples `from` to `n` - 1 of a chunk that starts at envelope clock `clock` on which the
// operator's envelope steps at its present rate, as bits. The envelope steps on clocks with the
// low envShift bits clear, at the sub-steps of envPattern.
inline uint64_t Opl2Chip::dueSteps(const Operator& o, uint32_t clock, size_t from, size_t n) {
    if (!o.active || o.envPattern == 0 || from >= n) return 0;
    uint64_t due = 0;
    if (o.envShift == 0) {
        // Every sample is a sub-step: bit j is pattern bit (clock + j) mod 8.
        const uint32_t r = clock & 7;
        const uint8_t rotated =
            static_cast<uint8_t>((o.envPattern >> r) | (o.envPattern << (8 - r)));
        due = uint64_t{rotated} * 0x0101010101010101ull;
    } else {
        const uint32_t period = 1u << o.envShift;
        for (uint32_t j = (0u - clock) & o.envMask; j < n; j += period) {
            if ((o.envPattern >> (((clock + j) >> o.envShift) & 7)) & 1) due |= uint64_t{1} << j;
        }
    }
    const uint64_t below = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    return due & below & (~uint64_t{0} << from);
}

// The envelope's step at sample j of the chunk, which `due` says is due. A step that changes the
// stage changes the rate (or ends the envelope), so the rest of the chunk's steps are found again.
inline void Opl2Chip::stepDue(int op, uint32_t clock, size_t j, size_t n, uint64_t& due) {
    Operator& o = ops_[op];
    const EnvelopeStage stage = o.stage;
    stepEnvelope(op);
    if (o.stage != stage || !o.active) due = dueSteps(o, clock, j + 1, n);
}

// True while the operator's envelope is at silence and not attacking: the chip then adds nothing
// of it to the output, though as a modulator it still passes on its value (0 or -1).
inline bool Opl2Chip::isSilent(const Operator& o) {
    return o.attenuation >= kJumpToSilence && o.stage != EnvelopeStage::attack;
}

// Runs operator `op` through a chunk of `n` samples: for sample j its output at the phase index
// `index(j, phase)` goes to `take(j, output)`, or to `muted(j, output)` while the operator is
// silent; then its phase and its envelope move on.
template <typename Index, typename Take, typename Muted>
inline void Opl2Chip::runOperator(int op, size_t n, uint32_t clock, Index index, Take take,
                                  Muted muted) {
    Operator& o = ops_[op];
    uint32_t phase = o.phase;
    const uint32_t step = o.phaseStep;
    // Only a due step changes the envelope's rate or stage, so an envelope that cannot step now
    // stays still for the whole chunk.
    const bool moves = o.active && o.envPattern != 0;
    const bool quiet = isQuiet(o, moves);
    uint64_t due = moves ? dueSteps(o, clock, 0, n) : 0;
    if (quiet && o.wave != 0) {
        // No negative half: the output is 0 throughout.
        for (size_t j = 0; j < n; ++j) muted(j, 0);
        for (size_t j = 0; due != 0 && j < n; ++j) {
            if ((due >> j) & 1) stepDue(op, clock, j, n, due);
        }
        o.phase = phase + step * uint32_t(n);
        return;
    }
    // The samples run in stretches that end on a sample with an envelope step.
    const uint16_t* wave = kWaves[o.wave].data();
    uint32_t level = o.level;
    bool silent = isSilent(o);
    size_t j = 0;
    while (j < n) {
        const size_t end = due != 0 ? size_t(std::countr_zero(due)) + 1 : n;
        if (silent) {
            for (; j < end; ++j) {
                muted(j, -static_cast<int32_t>((index(j, phase) >> 9) & 1));
                phase += step;
            }
        } else if (quiet) {
            for (; j < end; ++j) {
                take(j, -static_cast<int32_t>((index(j, phase) >> 9) & 1));
                phase += step;
            }
        } else {
            for (; j < end; ++j) {
                const uint32_t entry = wave[index(j, phase) & 0x3FF];
                const uint32_t l = (entry & 0x7FFF) + level;
                take(j, (kMagnitude[l & 0xFF] >> (l >> 8)) ^ -static_cast<int32_t>(entry >> 15));
                phase += step;
            }
        }
        if (due != 0) {
            stepDue(op, clock, end - 1, n, due);
            due &= end >= 64 ? 0 : ~uint64_t{0} << end;
            level = o.level;
            silent = isSilent(o);
        }
    }
    o.phase = phase;
}

// Modulators with feedback, `N` of them side by side, their state held in locals.
template <int N>
inline void Opl2Chip::runChains(const Chain* chains, size_t n, uint32_t clock) {
    uint32_t phase[N], step[N], level[N];
    int32_t f0[N], f1[N];
    uint8_t shift[N];
    const uint16_t* wave[N];
    uint64_t due[N];
    size_t silentFrom[N];  // silence, once reached, lasts to the end of the chunk
    for (int k = 0; k < N; ++k) {
        const Operator& o = ops_[chains[k].op];
        const Channel& c = channels_[chains[k].channel];
        phase[k] = o.phase;
        step[k] = o.phaseStep;
        level[k] = o.level;
        wave[k] = kWaves[o.wave].data();
        f0[k] = c.feedback[0];
        f1[k] = c.feedback[1];
        shift[k] = c.feedbackShift;
        due[k] = o.active && o.envPattern != 0 ? dueSteps(o, clock, 0, n) : 0;
        silentFrom[k] = isSilent(o) ? 0 : n;
    }
    uint64_t anyDue = 0;
    for (int k = 0; k < N; ++k) anyDue |= due[k];
    size_t j = 0;
    while (j < n) {
        // A stretch that ends on a sample with an envelope step.
        const size_t end = anyDue != 0 ? size_t(std::countr_zero(anyDue)) + 1 : n;
        for (; j < end; ++j) {
            for (int k = 0; k < N; ++k) {
                const uint32_t index =
                    ((phase[k] >> 22) + static_cast<uint32_t>((f0[k] + f1[k]) >> shift[k])) & 0x3FF;
                const uint32_t entry = wave[k][index];
                const uint32_t l = (entry & 0x7FFF) + level[k];
                const int32_t v =
                    (kMagnitude[l & 0xFF] >> (l >> 8)) ^ -static_cast<int32_t>(entry >> 15);
                f1[k] = f0[k];
                f0[k] = v;
                chains[k].out[j] = v;
                phase[k] += step[k];
            }
        }
        if (anyDue != 0) {
            const size_t at = end - 1;
            anyDue = 0;
            for (int k = 0; k < N; ++k) {
                if ((due[k] >> at) & 1) {
                    stepDue(chains[k].op, clock, at, n, due[k]);
                    level[k] = ops_[chains[k].op].level;
                    if (silentFrom[k] == n && isSilent(ops_[chains[k].op])) silentFrom[k] = end;
                }
                due[k] &= end >= 64 ? 0 : ~uint64_t{0} << end;
                anyDue |= due[k];
            }
        }
    }
    for (int k = 0; k < N; ++k) {
        if (int32_t* heard = chains[k].heard) {
            for (size_t i = 0; i < n; ++i) heard[i] = i < silentFrom[k] ? chains[k].out[i] : 0;
        }
        ops_[chains[k].op].phase = phase[k];
        channels_[chains[k].channel].feedback[0] = f0[k];
        channels_[chains[k].channel].feedback[1] = f1[k];
    }
}

// The modulators of channels 0 to `channels` - 1, into `modOut`. Feedback makes each
// modulator's samples a chain, one after the other, so those with feedback run side by side,
// sample by sample, where their chains overlap; the others run one at a time.
void Opl2Chip::renderModulators(int channels, size_t n, uint32_t clock,
                                int32_t (*modOut)[kChunk_samples],
                                int32_t (*modHeard)[kChunk_samples]) {
    Chain chains[kChannelCount];
    int count = 0;
    for (int ch = 0; ch < channels; ++ch) {
        Channel& c = channels_[ch];
        const int op = kModulatorOf[ch];
        int32_t* out = modOut[ch];
        // Only a channel of connection 1 mixes its modulator's output.
        int32_t* heard = c.additive ? modHeard[ch] : nullptr;
        if (c.feedbackShift != 0) {
            chains[count++] = Chain{op, ch, out, heard};
            continue;
        }
        const auto phaseIndex = [](size_t, uint32_t p) { return p >> 22; };
        if (heard) {
            runOperator(
                op, n, clock, phaseIndex,
                [out, heard](size_t j, int32_t v) { out[j] = heard[j] = v; },
                [out, heard](size_t j, int32_t v) {
                    out[j] = v;
                    heard[j] = 0;
                });
        } else {
            const auto store = [out](size_t j, int32_t v) { out[j] = v; };
            runOperator(op, n, clock, phaseIndex, store, store);
        }
        c.feedback[1] = n >= 2 ? out[n - 2] : c.feedback[0];
        c.feedback[0] = out[n - 1];
    }
    // All side by side: their chains overlap best.
    switch (count) {
        case 1:
            runChains<1>(chains, n, clock);
            break;
        case 2:
            runChains<2>(chains, n, clock);
            break;
        case 3:
            runChains<3>(chains, n, clock);
            break;
        case 4:
            runChains<4>(chains, n, clock);
            break;
        case 5:
            runChains<5>(chains, n, clock);
            break;
        case 6:
            runChains<6>(chains, n, clock);
            break;
        case 7:
            runChains<7>(chains, n, clock);
            break;
        case 8:
            runChains<8>(chains, n, clock);
            break;
        case 9:
            runChains<9>(chains, n, clock);
            break;
        default:
            break;
    }
}

// A channel's carrier, driven by its modulator's outputs (or beside them, with connection 1),
// added into `mix`. The drum is the bass drum: only its carrier is heard, doubled.
void Opl2Chip::renderCarrier(int channel, const int32_t* modOut, const int32_t* modHeard,
                             int32_t* mix, size_t n, uint32_t clock, bool drum) {
    const int carrier = kModulatorOf[channel] + 3;
    const bool additive = channels_[channel].additive;
    const auto plain = [](size_t, uint32_t p) { return p >> 22; };
    const auto modulated = [&](size_t j, uint32_t p) {
        return (p >> 22) + static_cast<uint32_t>(modOut[j]);
    };
    const auto nothing = [](size_t, int32_t) {};
    if (drum) {
        const auto doubled = [&](size_t j, int32_t v) { mix[j] += 2 * v; };
        if (additive) {
            runOperator(carrier, n, clock, plain, doubled, nothing);
        } else {
            runOperator(carrier, n, clock, modulated, doubled, nothing);
        }
    } else if (additive) {
        runOperator(
            carrier, n, clock, plain, [&](size_t j, int32_t v) { mix[j] += modHeard[j] + v; },
            [&](size_t j, int32_t) { mix[j] += modHeard[j]; });
    } else {
        runOperator(
            carrier, n, clock, modulated, [&](size_t j, int32_t v) { mix[j] += v; }, nothing);
    }
}

// The five drums of rhythm mode, each doubled. The hi-hat, snare drum and cymbal take their
// phases from bits of the hi-hat's and the cymbal's counters and the noise.
void Opl2Chip::renderDrums(int32_t* mix, size_t n, uint32_t clock) {
    uint32_t hh[kChunk_samples];
    uint32_t cy[kChunk_samples];
    uint32_t noise[kChunk_samples];       // the hi-hat's: bit 13 at the start of the sample
    uint32_t snareNoise[kChunk_samples];  // bit 16 at the start of the sample before
    {
        uint32_t hhPhase = ops_[kHiHat].phase;
        uint32_t cyPhase = ops_[kCymbal].phase;
        uint32_t bits = clocks_.noise;
        uint32_t before = clocks_.previousNoise;
        for (size_t j = 0; j < n; ++j) {
            hh[j] = hhPhase >> 22;
            cy[j] = cyPhase >> 22;
            noise[j] = (bits >> 13) & 1;
            snareNoise[j] = (before >> 16) & 1;
            hhPhase += ops_[kHiHat].phaseStep;
            cyPhase += ops_[kCymbal].phaseStep;
            before = bits;
            bits = nextNoise(bits);
        }
        clocks_.noise = bits;
        clocks_.previousNoise = before;
        noiseAdvanced_ = true;
    }
    const uint32_t hhBefore = clocks_.previousHiHatIndex;
    const auto doubled = [&](size_t j, int32_t v) { mix[j] += 2 * v; };
    const auto nothing = [](size_t, int32_t) {};
    // The hi-hat reads the cymbal's bits of the same sample.
    runOperator(
        kHiHat, n, clock,
        [&](size_t j, uint32_t) {
            const uint32_t ring = ringBit(hh[j], cy[j]);
            return (ring << 9) | ((ring ^ noise[j]) ? 0xD0u : 0x34u);
        },
        doubled, nothing);
    runOperator(
        kSnareDrum, n, clock,
        [&](size_t j, uint32_t) {
            const uint32_t bit = ((j == 0 ? hhBefore : hh[j - 1]) >> 8) & 1;
            return (bit << 9) | ((bit ^ snareNoise[j]) << 8);
        },
        doubled, nothing);
    runOperator(
        kTomTom, n, clock, [](size_t, uint32_t p) { return p >> 22; }, doubled, nothing);
    // The cymbal sits at the wave's peak: the positive one, or with the ring the negative one. It
    // reads the hi-hat's bits as they were on the previous sample, as the snare drum does.
    runOperator(
        kCymbal, n, clock,
        [&](size_t j, uint32_t) {
            return ringBit(j == 0 ? hhBefore : hh[j - 1], cy[j]) ? 0x300u : 0x100u;
        },
        doubled, nothing);
}

void Opl2Chip::renderChunk(int32_t* mix, size_t n) {
    const uint32_t clock = clocks_.envelope;
    const uint32_t hiHatPhase = ops_[kHiHat].phase;
    const uint32_t hiHatStep = ops_[kHiHat].phaseStep;
    const bool rhythm = rhythmMode();
    const int voices = rhythm ? 6 : 9;
    // In rhythm mode channel 6 is the bass drum, a two-operator voice too.
    int32_t modOut[kChannelCount][kChunk_samples];
    int32_t modHeard[kChannelCount][kChunk_samples];
    renderModulators(rhythm ? 7 : 9, n, clock, modOut, modHeard);
    for (int ch = 0; ch < voices; ++ch) {
        renderCarrier(ch, modOut[ch], modHeard[ch], mix, n, clock, false);
    }
    if (rhythm) {
        renderCarrier(6, modOut[6], modHeard[6], mix, n, clock, true);
        renderDrums(mix, n, clock);
    }
    clocks_.previousHiHatIndex = (hiHatPhase + hiHatStep * uint32_t(n - 1)) >> 22;
}

// The counters over `n` samples that end at or before the next tremolo step.
void Opl2Chip::advanceClocks(size_t n) {
    clocks_.envelope += uint32_t(n);
    if (noiseAdvanced_) {
        noiseAdvanced_ = false;  // the drums stepped it sample by sample already
    } else if (n == kChunk_samples) {
        clocks_.previousNoise = jumpNoise(clocks_.noise, 0);
        clocks_.noise = jumpNoise(clocks_.noise, 1);
    } else {
        for (size_t j = 0; j < n; ++j) {
            clocks_.previousNoise = clocks_.noise;
            clocks_.noise = nextNoise(clocks_.noise);
        }
    }
    if (timer1_.running || timer2_.running) {
        for (size_t j = 0; j < n; ++j) {
            ++clocks_.samples;
            stepTimers();
        }
    } else {
        clocks_.samples += uint32_t(n);
    }
    if ((clocks_.samples & 63) == 0) {
        clocks_.tremoloPosition = static_cast<uint16_t>((clocks_.tremoloPosition + 1) % 210);
        refreshTremolo();
    }
    if ((clocks_.samples & 1023) == 0) {
        clocks_.vibratoPosition = static_cast<uint8_t>((clocks_.vibratoPosition + 1) & 7);
        for (int op = 0; op < kOperatorCount; ++op) {
            if (operatorRegister(0x20, op) & 0x40) refreshPhaseStep(op);
        }
    }
}

void Opl2Chip::stepTimers() {
    // Timer 1 counts every 4 samples (80.5 us), timer 2 every 16 (321.8 us).
    if (timer1_.running && (clocks_.samples & 3) == 0) {
        if (++timer1_.counter == 0) {
            timer1_.counter = regs_[0x02];
            if (!(regs_[0x04] & 0x40)) status_ |= 0xC0;
        }
    }
    if (timer2_.running && (clocks_.samples & 15) == 0) {
        if (++timer2_.counter == 0) {
            timer2_.counter = regs_[0x03];
            if (!(regs_[0x04] & 0x20)) status_ |= 0xA0;
        }
    }
}

void Opl2Chip::generate(int16_t* out, size_t n) {
    while (n > 0) {
        // A channel write some operators take only after one more sample.
        const size_t chunk =
            anyLate() ? 1 : std::min<size_t>(n, kChunk_samples - (clocks_.samples & 63));
        int32_t mix[kChunk_samples];
        std::fill_n(mix, chunk, 0);
        renderChunk(mix, chunk);
        for (size_t j = 0; j < chunk; ++j) {
            out[j] = static_cast<int16_t>(std::clamp<int32_t>(mix[j], -32768, 32767));
        }
        advanceClocks(chunk);
        if (anyLate()) takeLateWrites();
        out += chunk;
        n -= chunk;
    }
}

int16_t Opl2Chip::generateSample() {
    int16_t sample = 0;
    generate(&sample, 1);
    return sample;
}

}  // namespace vpc
