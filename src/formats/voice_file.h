// The Creative Voice File grammar: the 26-byte header and the typed blocks after it. Used by the
// show's voice driver as it plays a clip block by block, by the pack's clip check and by the
// tools that make and unpack clips.
//
// Header: "Creative Voice File", 0x1A, header size (16-bit, 26), version (16-bit, 0x010A), check
// word = ~version + 0x1234. Every block but the terminator (type 0, one byte) starts with its
// type byte and a 24-bit length of its body:
//
//   type 1  sound data      time constant, pack byte, samples
//   type 2  sound continued samples at the rate of the sound before
//   type 3  silence         16-bit length - 1, time constant
//   type 4  marker          16-bit marker number
//   type 5  text            NUL-terminated ASCII
//   type 6  repeat          16-bit count (0xFFFF: for ever)
//   type 7  end of repeat   no body
//   type 8  extended        16-bit time constant, pack byte, mode (0 mono, 1 stereo)
//   type 9  sound data, new rate (32-bit), bits, channels, codec (16-bit), 4 reserved, samples
//
// Freestanding: no standard library beyond the integer types.
#pragma once

#include <cstdint>

#include "formats/little_endian.h"

namespace formats {

inline constexpr uint32_t kVoiceHeaderBytes = 26;
inline constexpr char kVoiceSignature[] = "Creative Voice File";
inline constexpr uint32_t kVoiceSignatureBytes = 19;
inline constexpr uint8_t kVoiceSignatureEnd = 0x1A;  // after the signature
inline constexpr uint32_t kVoiceHeaderSizeAt = 20;
inline constexpr uint32_t kVoiceVersionAt = 22;
inline constexpr uint32_t kVoiceCheckAt = 24;
inline constexpr uint16_t kVoiceVersion = 0x010A;

constexpr uint16_t voiceCheckWord(uint16_t version) {
    return static_cast<uint16_t>(~version + 0x1234);
}

enum VoiceBlockType : uint8_t {
    voiceTerminator = 0,
    voiceSound = 1,
    voiceContinuation = 2,
    voiceSilence = 3,
    voiceMarker = 4,
    voiceText = 5,
    voiceRepeat = 6,
    voiceRepeatEnd = 7,
    voiceExtended = 8,
    voiceSoundAtRate = 9,
};
inline constexpr uint8_t kVoiceLastBlockType = voiceSoundAtRate;

// A block's type byte and 24-bit length.
inline constexpr uint32_t kVoiceBlockHeadBytes = 4;
// The bodies: their sizes, and where their fields lie.
inline constexpr uint32_t kVoiceSoundHeadBytes = 2;  // time constant, pack byte
inline constexpr uint32_t kVoiceSilenceBytes = 3;    // length - 1, time constant
inline constexpr uint32_t kVoiceSilenceConstantAt = 2;
inline constexpr uint32_t kVoiceMarkerBytes = 2;
inline constexpr uint32_t kVoiceRepeatBytes = 2;
inline constexpr uint16_t kVoiceRepeatForEver = 0xFFFF;
inline constexpr uint32_t kVoiceExtendedBytes = 4;  // 16-bit time constant, pack, mode
inline constexpr uint32_t kVoiceExtendedPackAt = 2;
inline constexpr uint32_t kVoiceExtendedModeAt = 3;
inline constexpr uint32_t kVoiceRateHeadBytes = 12;  // rate, bits, channels, codec, reserved
inline constexpr uint32_t kVoiceRateBitsAt = 4;
inline constexpr uint32_t kVoiceRateChannelsAt = 5;
inline constexpr uint32_t kVoiceRateCodecAt = 6;
// The pack byte and codec of 8-bit unsigned samples, the only kind the card plays here.
inline constexpr uint8_t kVoicePackUnsigned8 = 0;

struct VoiceBlockHead {
    uint8_t type = 0;
    uint32_t length = 0;  // of the body; 0 for the terminator
    uint32_t body = 0;    // the first byte of the body
};

// Reads the head of the block at `at` in bytes that end at `end`. False when the block does not
// fit: no type byte, a length that runs past `end`, or a body that does. A terminator is one
// byte.
template <typename Bytes>
constexpr bool readVoiceBlockHead(const Bytes& bytes, uint32_t at, uint32_t end,
                                  VoiceBlockHead& head) {
    if (at >= end) return false;
    head.type = static_cast<uint8_t>(bytes[at]);
    head.length = 0;
    head.body = at + 1;
    if (head.type == voiceTerminator) return true;
    if (end - at < kVoiceBlockHeadBytes) return false;
    head.length = readU24(bytes, at + 1);
    head.body = at + kVoiceBlockHeadBytes;
    return head.length <= end - head.body;
}

// The sample rate of a time constant: 1,000,000 / (256 - tc), to the nearest hertz.
constexpr uint32_t voiceRate_hz(uint8_t timeConstant) {
    const uint32_t divisor = 256u - timeConstant;
    return (1000000u + divisor / 2) / divisor;
}

// The sample period of a rate in microseconds, to the nearest one; the time constant is 256
// minus it where it lies in 1-256.
constexpr uint32_t voicePeriod_us(uint32_t rate_hz) {
    return (1000000u + rate_hz / 2) / rate_hz;
}

// a + b, or `cap` when that is more.
constexpr uint32_t addCapped(uint32_t a, uint32_t b, uint32_t cap) {
    return (a >= cap || b >= cap - a) ? cap : a + b;
}

// a * b, or `cap` when that is more.
constexpr uint32_t mulCapped(uint32_t a, uint32_t b, uint32_t cap) {
    return (b != 0 && a > cap / b) ? cap : a * b;
}

// How long a card plays the voice data whose first block is at `at`, in microseconds, counted
// up to `cap`: sound and silence at their rates, the blocks of a repeat as often as they run (an
// endless one reaches the cap). The walk ends at the terminator or at a block that does not fit
// before `end`. Data the driver refuses to play is counted as if it played: this is a bound.
template <typename Bytes>
constexpr uint32_t voicePlayingTime_us(const Bytes& bytes, uint32_t at, uint32_t end,
                                       uint32_t cap) {
    uint32_t total = 0, period_us = 0, loopStart = 0, loopPasses = 0;
    uint8_t extendedTc = 0;
    bool extended = false, inLoop = false;
    VoiceBlockHead head;
    while (total < cap && readVoiceBlockHead(bytes, at, end, head) &&
           head.type != voiceTerminator) {
        const uint32_t b = head.body;
        uint32_t samples = 0;
        switch (head.type) {
            case voiceSound:
                if (head.length < kVoiceSoundHeadBytes) break;
                period_us = 256u - (extended ? extendedTc : static_cast<uint8_t>(bytes[b]));
                extended = false;
                samples = head.length - kVoiceSoundHeadBytes;
                break;
            case voiceContinuation:
                samples = head.length;
                break;
            case voiceSilence:
                if (head.length < kVoiceSilenceBytes) break;
                total = addCapped(total,
                                  mulCapped(readU16(bytes, b) + 1u,
                                            256u - static_cast<uint8_t>(bytes[b + 2]), cap),
                                  cap);
                break;
            case voiceRepeat:
                if (head.length < kVoiceRepeatBytes) break;
                inLoop = true;
                loopStart = total;
                loopPasses = readU16(bytes, b) == kVoiceRepeatForEver ? cap : readU16(bytes, b);
                break;
            case voiceRepeatEnd:
                // The loop's blocks have been counted once; they run loopPasses times more.
                if (inLoop) {
                    total = addCapped(total, mulCapped(total - loopStart, loopPasses, cap), cap);
                }
                inLoop = false;
                break;
            case voiceExtended:
                if (head.length < kVoiceExtendedBytes) break;
                extendedTc = static_cast<uint8_t>(readU16(bytes, b) >> 8);
                extended = true;
                break;
            case voiceSoundAtRate:
                if (head.length < kVoiceRateHeadBytes || readU32(bytes, b) == 0) break;
                period_us = voicePeriod_us(readU32(bytes, b));
                samples = head.length - kVoiceRateHeadBytes;
                break;
            default:
                break;
        }
        total = addCapped(total, mulCapped(samples, period_us, cap), cap);
        at = b + head.length;
    }
    return total < cap ? total : cap;
}

}  // namespace formats
