#include "pack/voc.h"

#include "formats/voice_file.h"
#include "pack/le_bytes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace pack {
namespace {

constexpr uint32_t kMaxWavSamples = 1u << 24;

using formats::readU16;
using formats::readU32;

std::optional<PackProblem> problem(uint32_t offset, std::string rule) {
    return PackProblem{"voice file", offset, std::move(rule)};
}

std::string number(uint32_t n) {
    return std::to_string(n);
}

// One block of the walk: where its body lies and how much of it is sound.
struct VoiceBlock {
    uint8_t type = 0;
    uint32_t at = 0;       // the type byte
    uint32_t body = 0;     // first byte of the body
    uint32_t length = 0;   // of the body
    uint32_t samples = 0;  // stored samples (types 1, 2, 9)
    uint32_t silence = 0;  // samples of silence (type 3)
};

// The rules of a voice file's blocks, checked one block at a time in file order: the state a
// block leaves for the next (a rate set, an extended block waiting, a repeat open) lives here.
class VoiceWalk {
  public:
    VoiceWalk(std::span<const uint8_t> block, VoiceFileInfo& info)
        : block_(block), size_(static_cast<uint32_t>(block.size())), info_(info) {}

    // The 26-byte header at `offset`.
    std::optional<PackProblem> header(uint32_t offset) const {
        if (offset > size_ || size_ - offset < kVoiceHeaderBytes) {
            return problem(offset, "the 26-byte voice file header does not fit inside the block");
        }
        if (std::memcmp(&block_[offset], formats::kVoiceSignature, formats::kVoiceSignatureBytes) !=
                0 ||
            block_[offset + formats::kVoiceSignatureBytes] != formats::kVoiceSignatureEnd) {
            return problem(offset, "does not start with \"Creative Voice File\" and byte 0x1A");
        }
        const uint16_t headerBytes = readU16(block_, offset + formats::kVoiceHeaderSizeAt);
        const uint16_t version = readU16(block_, offset + formats::kVoiceVersionAt);
        const uint16_t check = readU16(block_, offset + formats::kVoiceCheckAt);
        if (headerBytes != kVoiceHeaderBytes) {
            return problem(offset + formats::kVoiceHeaderSizeAt,
                           "header size is " + number(headerBytes) +
                               "; the driver is handed the block 26 bytes after the start");
        }
        if (check != formats::voiceCheckWord(version)) {
            return problem(offset + formats::kVoiceCheckAt,
                           "check word does not match the version (~version + 0x1234)");
        }
        return std::nullopt;
    }

    // The terminator at `pos`: everything opened must be closed, and there must be sound.
    std::optional<PackProblem> end(uint32_t pos) const {
        if (inRepeat_) return problem(pos, "a repeat block is never closed");
        if (extended_) return problem(pos, "an extended block is not followed by sound data");
        if (info_.sampleCount == 0) return problem(pos, "holds no samples");
        return std::nullopt;
    }

    // The head of the block at `pos` (its type and length) into `b`.
    std::optional<PackProblem> head(uint32_t pos, VoiceBlock& b) const {
        if (b.type > formats::kVoiceLastBlockType) {
            return problem(pos, "unknown block type " + number(b.type));
        }
        formats::VoiceBlockHead h;
        if (size_ - pos < formats::kVoiceBlockHeadBytes) {
            return problem(pos, "block length runs past the end of the block");
        }
        if (!formats::readVoiceBlockHead(block_, pos, size_, h)) {
            return problem(
                pos, "block of " + number(h.length) + " bytes runs past the end of the block");
        }
        b.length = h.length;
        b.body = h.body;
        if (extended_ && b.type != formats::voiceSound) {
            return problem(pos, "an extended block is not followed by sound data");
        }
        return std::nullopt;
    }

    // The body of block `b` at `pos`, by its type.
    std::optional<PackProblem> body(uint32_t pos, VoiceBlock& b) {
        switch (b.type) {
            case formats::voiceSound:
                return sound(pos, b);
            case formats::voiceContinuation:
                if (!haveSound_) return problem(pos, "sound continues before any sound data block");
                b.samples = b.length;
                return std::nullopt;
            case formats::voiceSilence:
                if (b.length != formats::kVoiceSilenceBytes) {
                    return problem(pos, "silence block is not 3 bytes long");
                }
                b.silence = readU16(block_, b.body) + 1u;
                return std::nullopt;
            case formats::voiceMarker:
                if (b.length != formats::kVoiceMarkerBytes) {
                    return problem(pos, "marker block is not 2 bytes long");
                }
                return std::nullopt;
            case formats::voiceRepeat:
            case formats::voiceRepeatEnd:
                return repeat(pos, b);
            case formats::voiceExtended:
                return extendedBlock(pos, b);
            case formats::voiceSoundAtRate:
                return soundAtRate(pos, b);
            default:  // text
                return std::nullopt;
        }
    }

  private:
    std::optional<PackProblem> setRate(uint32_t at, uint32_t rate_hz, uint8_t tc) {
        if (rate_hz < kMinVoiceRate_hz || rate_hz > kMaxVoiceRate_hz) {
            return problem(at, "sample rate " + number(rate_hz) + " Hz is outside the " +
                                   voiceRateRange() + " the card plays");
        }
        if (!haveSound_) {
            info_.rate_hz = rate_hz;
            info_.timeConstant = tc;
        }
        haveSound_ = true;
        return std::nullopt;
    }

    std::optional<PackProblem> sound(uint32_t pos, VoiceBlock& b) {
        if (b.length < formats::kVoiceSoundHeadBytes) {
            return problem(pos, "sound data block shorter than 2 bytes");
        }
        uint8_t tc = block_[b.body];
        if (extended_) {
            extended_ = false;
            tc = extendedTc_;
        } else if (block_[b.body + 1] != formats::kVoicePackUnsigned8) {
            return problem(b.body + 1, "pack byte " + number(block_[b.body + 1]) +
                                           ": only 8-bit unsigned samples (0) can be played");
        }
        if (auto p = setRate(b.body, voiceRate_hz(tc), tc)) return p;
        b.samples = b.length - formats::kVoiceSoundHeadBytes;
        return std::nullopt;
    }

    std::optional<PackProblem> repeat(uint32_t pos, const VoiceBlock& b) {
        if (b.type == formats::voiceRepeatEnd) {
            if (b.length != 0) return problem(pos, "end-of-repeat block has a body");
            if (!inRepeat_) return problem(pos, "end of repeat without a repeat block");
            inRepeat_ = false;
            return std::nullopt;
        }
        if (b.length != formats::kVoiceRepeatBytes) {
            return problem(pos, "repeat block is not 2 bytes long");
        }
        if (inRepeat_) return problem(pos, "repeat blocks cannot be nested");
        if (readU16(block_, b.body) == formats::kVoiceRepeatForEver) {
            return problem(pos, "endless repeat: the clip would never end");
        }
        inRepeat_ = true;
        return std::nullopt;
    }

    std::optional<PackProblem> extendedBlock(uint32_t pos, const VoiceBlock& b) {
        if (b.length != formats::kVoiceExtendedBytes) {
            return problem(pos, "extended block is not 4 bytes long");
        }
        if (block_[b.body + formats::kVoiceExtendedPackAt] != formats::kVoicePackUnsigned8) {
            return problem(b.body + formats::kVoiceExtendedPackAt,
                           "extended block packs samples; only 8-bit unsigned "
                           "samples (0) can be played");
        }
        if (block_[b.body + formats::kVoiceExtendedModeAt] != 0) {
            return problem(b.body + formats::kVoiceExtendedModeAt, "stereo sound cannot be played");
        }
        extended_ = true;
        extendedTc_ = static_cast<uint8_t>(readU16(block_, b.body) >> 8);
        return std::nullopt;
    }

    std::optional<PackProblem> soundAtRate(uint32_t pos, VoiceBlock& b) {
        if (b.length < formats::kVoiceRateHeadBytes) {
            return problem(pos, "sound data block shorter than 12 bytes");
        }
        const uint32_t rate_hz = readU32(block_, b.body);
        if (block_[b.body + formats::kVoiceRateBitsAt] != 8 ||
            block_[b.body + formats::kVoiceRateChannelsAt] != 1 ||
            readU16(block_, b.body + formats::kVoiceRateCodecAt) != 0) {
            return problem(b.body + formats::kVoiceRateBitsAt,
                           "only 8-bit unsigned mono sound can be played");
        }
        uint8_t tc = 0;
        if (rate_hz != 0 && rate_hz <= kMaxVoiceRate_hz) {
            const uint32_t divisor = formats::voicePeriod_us(rate_hz);
            tc = static_cast<uint8_t>(divisor >= 256 ? 0 : 256 - divisor);
        }
        if (auto p = setRate(b.body, rate_hz, tc)) return p;
        b.samples = b.length - formats::kVoiceRateHeadBytes;
        return std::nullopt;
    }

    std::span<const uint8_t> block_;
    uint32_t size_;
    VoiceFileInfo& info_;
    bool haveSound_ = false;  // a sound block has set the rate
    bool extended_ = false;   // a type-8 block waits for its type-1 block
    uint8_t extendedTc_ = 0;
    bool inRepeat_ = false;
};

// Walks the blocks of the voice file at `offset` and checks every rule the driver relies on.
// `visit` sees each block in order, the terminator included.
template <typename Visit>
std::optional<PackProblem> walkVoiceFile(std::span<const uint8_t> block, uint32_t offset,
                                         VoiceFileInfo& info, Visit visit) {
    const uint32_t size = static_cast<uint32_t>(block.size());
    VoiceWalk walk(block, info);
    if (auto p = walk.header(offset)) return p;
    uint32_t pos = offset + kVoiceHeaderBytes;
    info = VoiceFileInfo{};
    info.firstBlock = pos;
    for (;;) {
        if (pos >= size) return problem(pos, "runs past the end of the block without a terminator");
        VoiceBlock b;
        b.type = block[pos];
        if (b.type == formats::voiceTerminator) {
            if (auto p = walk.end(pos)) return p;
            info.fileBytes = pos + 1 - offset;
            visit(b);
            return std::nullopt;
        }
        if (auto p = walk.head(pos, b)) return p;
        if (auto p = walk.body(pos, b)) return p;
        info.sampleCount += b.samples;
        visit(b);
        pos = b.body + b.length;
    }
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

uint32_t voiceRate_hz(uint8_t timeConstant) {
    return formats::voiceRate_hz(timeConstant);
}

std::vector<uint8_t> makeVoiceFile(std::span<const uint8_t> samples, uint8_t timeConstant) {
    std::vector<uint8_t> out(formats::kVoiceSignature,
                             formats::kVoiceSignature + formats::kVoiceSignatureBytes);
    out.push_back(formats::kVoiceSignatureEnd);
    appendU16(out, kVoiceHeaderBytes);
    appendU16(out, kVoiceVersion);
    appendU16(out, formats::voiceCheckWord(kVoiceVersion));
    const uint32_t length = static_cast<uint32_t>(samples.size()) + formats::kVoiceSoundHeadBytes;
    out.push_back(formats::voiceSound);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length >> 16));
    out.push_back(timeConstant);
    out.push_back(formats::kVoicePackUnsigned8);
    out.insert(out.end(), samples.begin(), samples.end());
    out.push_back(formats::voiceTerminator);
    return out;
}

std::optional<PackProblem> checkVoiceFile(std::span<const uint8_t> block, uint32_t offset,
                                          VoiceFileInfo* info) {
    VoiceFileInfo found;
    auto p = walkVoiceFile(block, offset, found, [](const VoiceBlock&) {});
    if (!p && info) *info = found;
    return p;
}

std::optional<PackProblem> vocToWav(std::span<const uint8_t> block, uint32_t offset,
                                    std::vector<uint8_t>& wav) {
    VoiceFileInfo info;
    uint64_t total = 0;
    if (auto p = walkVoiceFile(block, offset, info, [&](const VoiceBlock& b) {
            total += b.samples + uint64_t{b.silence};
        })) {
        return p;
    }
    if (total > kMaxWavSamples) {
        return problem(offset, "expands to more than " + number(kMaxWavSamples) + " samples");
    }
    std::vector<uint8_t> out;
    out.reserve(44 + total);
    putTag(out, "RIFF");
    appendU32(out, static_cast<uint32_t>(36 + total + (total & 1)));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    appendU32(out, 16);
    appendU16(out, 1);  // PCM
    appendU16(out, 1);  // mono
    appendU32(out, info.rate_hz);
    appendU32(out, info.rate_hz);  // bytes per second
    appendU16(out, 1);             // bytes per frame
    appendU16(out, 8);
    putTag(out, "data");
    appendU32(out, static_cast<uint32_t>(total));
    walkVoiceFile(block, offset, info, [&](const VoiceBlock& b) {
        const uint32_t from = b.body + b.length - b.samples;
        out.insert(out.end(), block.begin() + from, block.begin() + from + b.samples);
        out.insert(out.end(), b.silence, 0x80);
    });
    if (total & 1) out.push_back(0);  // chunks are padded to an even length
    wav = std::move(out);
    return std::nullopt;
}

std::string voiceRateRange() {
    return withThousands(kMinVoiceRate_hz) + " to " + withThousands(kMaxVoiceRate_hz) + " Hz";
}

}  // namespace pack
