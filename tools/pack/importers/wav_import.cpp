// WAV speech to a voice file: read the RIFF chunks, mix to mono, resample with soxr at high
// quality to the rate the time constant really gives, round to 8-bit unsigned.
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "formats/asset_blocks.h"
#include "formats/little_endian.h"
#include "formats/voice_file.h"
#include "import_error.h"
#include "importers/read_bytes.h"
#include "importers/sound_import.h"
#include "input_limits.h"
#include "pack/voc.h"

namespace packtool {
namespace {

// The voice file holds header, block head, samples and terminator inside one 64 KiB block.
constexpr uint32_t kMaxClipSamples = formats::kMaxBlockBytes - formats::kVoiceHeaderBytes -
                                     formats::kVoiceBlockHeadBytes - formats::kVoiceSoundHeadBytes -
                                     1;

// Stays all zero until readSamples meets a "fmt " chunk. Once readFormat has filled it, channels
// is 1 or 2, bits is 8 or 16 and the rate is 1 to 1,000,000, so later divisions by these fields
// need no checks of their own.
struct WavFormat {
    uint16_t channels = 0;
    uint16_t bits = 0;
    uint32_t rate_hz = 0;
};

uint16_t word(std::span<const uint8_t> b, size_t at) {
    return formats::readU16(b, static_cast<uint32_t>(at));
}

uint32_t dword(std::span<const uint8_t> b, size_t at) {
    return formats::readU32(b, static_cast<uint32_t>(at));
}

// The format from a "fmt " chunk body; refuses everything but 8- and 16-bit PCM in one or two
// channels (also when wrapped as the extensible format).
WavFormat readFormat(const std::string& name, std::span<const uint8_t> b, size_t at,
                     uint32_t length) {
    // The caller has already made sure that length bytes lie inside the file; here length only has
    // to cover the fields read below, the last of which ends at byte 16.
    if (length < 16) throw ImportError(name, "format chunk is shorter than 16 bytes");
    uint16_t tag = word(b, at);
    if (tag == 0xFFFE) {  // extensible: the real format is the first word of the subformat GUID
        if (length < 40)
            throw ImportError(name, "extensible format chunk is shorter than 40 bytes");
        // Replacing the tag lets the PCM test below serve both forms. The GUID starts at byte 24
        // and takes 16 bytes, hence the 40 asked for above.
        tag = word(b, at + 24);
    }
    WavFormat f;
    f.channels = word(b, at + 2);
    f.rate_hz = dword(b, at + 4);
    const uint16_t blockAlign = word(b, at + 12);
    f.bits = word(b, at + 14);
    if (tag != 1) {
        throw ImportError(name, "format " + std::to_string(tag) +
                                    " is not PCM; save the speech as 8- or 16-bit PCM WAV");
    }
    if (f.bits != 8 && f.bits != 16) {
        throw ImportError(
            name, std::to_string(f.bits) + "-bit samples; only 8- and 16-bit PCM can be imported");
    }
    if (f.channels != 1 && f.channels != 2) {
        throw ImportError(
            name, std::to_string(f.channels) + " channels; only mono and stereo can be imported");
    }
    if (f.rate_hz == 0 || f.rate_hz > 1000000) {
        throw ImportError(name, "sample rate " + std::to_string(f.rate_hz) + " Hz is not usable");
    }
    // 16-bit stereo must give 2 * 16 / 8 = 4. readSamples steps through the data by this product,
    // so a file with another spacing would be read out of step.
    if (blockAlign != f.channels * f.bits / 8) {
        throw ImportError(name, "block alignment " + std::to_string(blockAlign) +
                                    " does not match its channels and sample size");
    }
    return f;
}

// The number of samples `frames` at `inRate_hz` give at `outRate_hz`; refuses more than a clip
// holds.
size_t resampledLength(const std::string& name, size_t frames, uint32_t inRate_hz,
                       double outRate_hz) {
    // Rounds to the nearest whole sample: 1,000 frames at 16,000 Hz give 500 at 8,000 Hz. This
    // count, not the one soxr reports, is the final length of the clip.
    const auto want = static_cast<size_t>(std::llround(frames * (outRate_hz / inRate_hz)));
    if (want > kMaxClipSamples) {
        throw ImportError(name, "is " + std::to_string(want) + " samples at " +
                                    std::to_string(std::lround(outRate_hz)) +
                                    " Hz; a clip holds at most " + std::to_string(kMaxClipSamples));
    }
    if (want == 0) throw ImportError(name, "is too short to give a single sample");
    return want;
}

// The mono samples of the file in -1..1, and their number at `outRate_hz`.
std::vector<float> readSamples(const std::string& name, std::span<const uint8_t> b,
                               double outRate_hz, WavFormat& format, size_t& want) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        throw ImportError(name, "is not a WAV file (no RIFF/WAVE header)");
    }
    bool haveFormat = false;
    size_t pos = 12;
    // pos never passes the end here, because the loop breaks when it would; otherwise the unsigned
    // subtraction would wrap to a huge number.
    while (b.size() - pos >= 8) {
        const uint32_t length = dword(b, pos + 4);
        const size_t body = pos + 8;
        // The length is compared with the bytes left instead of being added to an offset, so a
        // huge value in the file cannot overflow the test.
        if (length > b.size() - body) {
            throw ImportError(name, "chunk \"" + std::string(b.begin() + pos, b.begin() + pos + 4) +
                                        "\" runs past the end of the file");
        }
        if (std::memcmp(&b[pos], "fmt ", 4) == 0) {
            format = readFormat(name, b, body, length);
            haveFormat = true;
        } else if (std::memcmp(&b[pos], "data", 4) == 0) {
            if (!haveFormat) throw ImportError(name, "sound data comes before the format chunk");
            // One, two or four bytes. readFormat has refused whatever could make this zero, and
            // the division below depends on that.
            const size_t frameBytes = format.channels * format.bits / 8u;
            // An incomplete frame at the end is dropped: 7 bytes of 16-bit stereo give one frame.
            const size_t frames = length / frameBytes;
            if (frames == 0) throw ImportError(name, "holds no samples");
            // Comes before the samples are allocated, so a clip that is too long is refused
            // without converting it.
            want = resampledLength(name, frames, format.rate_hz, outRate_hz);
            std::vector<float> mono(frames);
            for (size_t i = 0; i < frames; ++i) {
                float sum = 0;
                for (size_t c = 0; c < format.channels; ++c) {
                    const size_t at = body + i * frameBytes + c * (format.bits / 8u);
                    // 8-bit WAV samples are unsigned around 128, so 0 becomes -1 and 255 becomes
                    // 127/128. 16-bit samples are signed, so -32768 becomes -1.
                    sum += format.bits == 8 ? (b[at] - 128) / 128.0f
                                            : static_cast<int16_t>(word(b, at)) / 32768.0f;
                }
                // The average, not the sum, keeps two loud channels within -1..1.
                mono[i] = sum / format.channels;
            }
            return mono;
        }
        // Chunks start at even offsets: a 5-byte body is followed by one pad byte that its length
        // does not count. The pad may be absent after the last chunk, which the next line allows
        // for.
        pos = body + length + (length & 1);
        if (pos > b.size()) break;
    }
    throw ImportError(name, haveFormat ? "has no sound data chunk" : "has no format chunk");
}

}  // namespace

// The size limit applies while reading; the path then serves only as the name in error messages.
std::vector<uint8_t> importWavAsVoc(const std::filesystem::path& file, uint32_t rate_hz) {
    return wavToVoc(readBytes(file, kMaxWavFileBytes), rate_hz, file.string());
}

std::vector<uint8_t> wavToVoc(std::span<const uint8_t> bytes, uint32_t rate_hz,
                              const std::string& name) {
    // The card plays at 1,000,000 / (256 - tc) Hz; the nearest time constant wins.
    const uint32_t divisor = rate_hz == 0 ? 0 : (1000000 + rate_hz / 2) / rate_hz;
    // The division above rounds to nearest: 11,025 Hz gives 1,005,512 / 11,025 = 91, so the time
    // constant is 165 and the real rate about 10,989 Hz. A rate of 0 gives divisor 0 and is
    // refused here, before anything divides by it.
    if (divisor < 256 - pack::kMaxTimeConstant || divisor > 256) {
        throw ImportError(name, "cannot be stored at " + std::to_string(rate_hz) +
                                    " Hz: the card plays " + pack::voiceRateRange() +
                                    " (time constants 0 to 212)");
    }
    const auto timeConstant = static_cast<uint8_t>(256 - divisor);
    const double outRate_hz = 1e6 / divisor;

    WavFormat format;
    size_t want = 0;
    // Fills format and want as well as returning the samples, so it must run before the output is
    // sized and soxr is given the input rate.
    const std::vector<float> in = readSamples(name, bytes, outRate_hz, format, want);
    // The spare 16 samples leave room for soxr to give slightly more than the computed length.
    std::vector<float> out(want + 16);
    size_t done = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error =
        soxr_oneshot(format.rate_hz, outRate_hz, 1, in.data(), in.size(), nullptr, out.data(),
                     out.size(), &done, &io, &quality, nullptr);
    if (error) throw ImportError(name, std::string("cannot be resampled: ") + error);
    out.resize(want);  // soxr may give a sample more or less than the exact length
    // A shortfall is padded with silence, which becomes 128 below.
    if (done < want) std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), 0.0f);

    std::vector<uint8_t> samples(want);
    for (size_t i = 0; i < want; ++i) {
        // -1 gives 0, 0 gives 128 and 0.5 gives 192. Full scale 1 gives 256, one too many for a
        // byte, and filtering can overshoot the input's range, so both ends are clamped instead of
        // wrapping into a loud click.
        const long v = std::lround(out[i] * 128.0f) + 128;
        samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    return pack::makeVoiceFile(samples, timeConstant);
}

}  // namespace packtool
