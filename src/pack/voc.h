// Speech clips as Creative Voice Files: building one from 8-bit samples, checking one that lies
// inside blockVoices before the show's driver is handed it, and turning one back into a WAV file.
//
// The grammar of a voice file is formats/voice_file.h.
//
// The sample rate of a time constant tc is 1,000,000 / (256 - tc).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/voice_file.h"
#include "pack/pack_problem.h"

namespace pack {

constexpr uint32_t kVoiceHeaderBytes = formats::kVoiceHeaderBytes;
constexpr uint16_t kVoiceVersion = formats::kVoiceVersion;
// The rates the card plays a clip at, and the one range every tool states: 1,000,000 / (256 - tc)
// Hz for the time constants 0 to 212, 3,906 to 22,727 Hz. The fastest is the last under the 23,000
// Hz the card's single-cycle DMA mode is documented to manage for 8-bit mono output.
constexpr uint32_t kMaxTimeConstant = 212;
constexpr uint32_t kMinVoiceRate_hz = 1000000 / 256;                       // 3,906
constexpr uint32_t kMaxVoiceRate_hz = 1000000 / (256 - kMaxTimeConstant);  // 22,727
// "3,906 to 22,727 Hz", as every message says it.
std::string voiceRateRange();

struct VoiceFileInfo {
    uint32_t fileBytes = 0;    // from the header to the terminator, inclusive
    uint32_t sampleCount = 0;  // stored 8-bit samples in all sound blocks
    uint32_t rate_hz = 0;      // of the first sound block, to the nearest hertz
    uint32_t firstBlock = 0;   // offset in the block of the first data block (the driver's start)
    uint8_t timeConstant = 0;  // of the first sound block
};

// 1,000,000 / (256 - timeConstant), to the nearest hertz.
uint32_t voiceRate_hz(uint8_t timeConstant);

// A complete version 1.10 voice file: the header, one type-1 block of `samples` (8-bit unsigned,
// pack byte 0) at `timeConstant`, the terminator. `samples` holds at most 0xFFFFFD bytes.
std::vector<uint8_t> makeVoiceFile(std::span<const uint8_t> samples, uint8_t timeConstant);

// nullopt when a voice file the show's driver can play starts at `offset` of `block` and ends
// inside it: a correct header of 26 bytes, blocks of known types whose bodies lie inside
// `block`, only 8-bit unsigned mono sound at rates up to kMaxVoiceRate_hz, at least one sample,
// no endless or unbalanced repeat (a clip that never ends would hold the exit wait for ever),
// and a terminator. On success fills `info` when it is not null.
std::optional<PackProblem> checkVoiceFile(std::span<const uint8_t> block, uint32_t offset,
                                          VoiceFileInfo* info);

// The voice file at `offset` of `block` as an 8-bit unsigned mono WAV file at the rate of its
// first sound block: the samples of its sound blocks in order, silences as samples of 0x80,
// repeats played once. Fills `wav` and returns nullopt, or returns the file's problem.
std::optional<PackProblem> vocToWav(std::span<const uint8_t> block, uint32_t offset,
                                    std::vector<uint8_t>& wav);

}  // namespace pack
