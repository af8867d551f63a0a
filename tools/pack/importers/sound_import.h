// Importer of speech: a WAV file (8- or 16-bit PCM, any rate, mono or stereo) resampled to
// `rate_hz` and stored as a complete Creative Voice File (version 1.10: the 26-byte header, one
// sound-data block of 8-bit unsigned samples, the terminator). The time constant is
// 256 - round(1,000,000 / rate_hz), 0 to 212 (3,906 to 22,727 Hz), and the samples are made at
// the rate that constant really gives, 1,000,000 / (256 - tc). A clip longer than one 64 KiB
// block holds, and every WAV of another kind (float, 24-bit, more channels), is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace packtool {

std::vector<uint8_t> importWavAsVoc(const std::filesystem::path& file, uint32_t rate_hz);
// The same for the bytes of a WAV file; `name` is the file named in an ImportError.
std::vector<uint8_t> wavToVoc(std::span<const uint8_t> wav, uint32_t rate_hz,
                              const std::string& name);

}  // namespace packtool

namespace packtool {

// A clip spoken from text by the espeak-ng synthesizer: its voice (a name espeak-ng knows, such
// as "en", "en-us" or "de"), its base pitch (0-100, 50 normal) and its speed in words a minute
// (80-450, 175 normal).
struct SpeechSource {
    std::string say;
    std::string voice = "en";
    int pitch = 50;
    int speed = 175;
    bool operator==(const SpeechSource&) const = default;
};

// Speaks `speech` and stores it as wavToVoc stores a WAV file, resampled to `rate_hz` and checked
// alike, with `note` (the manifest's say line) in a text block before the sound, so that the
// voice file tells what it says. Throws ImportError naming `name`.
std::vector<uint8_t> speakAsVoc(const SpeechSource& speech, uint32_t rate_hz,
                                const std::string& note, const std::string& name);
// The sound espeak-ng makes of `speech` as a 16-bit mono WAV file at the synthesizer's rate.
std::vector<uint8_t> speechAsWav(const SpeechSource& speech, const std::string& name);
// The text of the first text block of the voice file `voc`, or "" when it has none.
std::string voiceFileText(std::span<const uint8_t> voc);

}  // namespace packtool
