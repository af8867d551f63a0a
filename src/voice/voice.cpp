#include "voice/voice.h"

#include "drivers/ctvoice/ctvoice_functions.h"
#include "formats/voice_file.h"
#include "pc/pc.h"
#include "program/data_segment.h"

namespace voice {
namespace {

// A voice file's first data block follows its 26-byte header.
constexpr uint16_t kVoiceFileHeaderBytes = 26;
// A BIOS tick lasts 65,536 / 1,193,182 s; a little under its 54,925.4 us, so that a clip's ticks
// are never too few.
constexpr uint32_t kTickPeriod_us = 54925;
constexpr uint32_t kMaxTicks = 0xFFFF;

// blockVoices as bytes, for the voice-file grammar.
struct VoiceBytes {
    uint8_t operator[](uint32_t offset) const {
        return pc::peekb(show::blockPtr(assets::blockVoices, uint16_t(offset)));
    }
};

}  // namespace

void initVoice() {
    pc::callDriver(drivers::ctVoiceInitialise, 0, pc::FarPtr{});
    pc::callDriver(drivers::ctVoiceSetStatusWord, 0, show::dsPtr(&show::ds().voice.voiceStatus));
    pc::callDriver(drivers::ctVoiceSpeaker, 1, pc::FarPtr{});
}

void playVoiceClip(VoiceClip clip) {
    pc::mark("clip", clip + 1);
    const uint16_t start = uint16_t(show::ds().layout.clips[clip] + kVoiceFileHeaderBytes);
    pc::callDriver(drivers::ctVoiceStopOutput, 0, pc::FarPtr{});
    pc::callDriver(drivers::ctVoiceStartOutput, 0, show::blockPtr(assets::blockVoices, start));
}

void terminateVoice() {
    pc::callDriver(drivers::ctVoiceTerminate, 0, pc::FarPtr{});
}

uint16_t longestClipTicks() {
    constexpr uint32_t kCap_us = kMaxTicks * kTickPeriod_us;
    uint32_t longest = 0;
    for (uint16_t clip : show::ds().layout.clips) {
        const uint32_t us = formats::voicePlayingTime_us(
            VoiceBytes{}, uint32_t(clip) + kVoiceFileHeaderBytes, 0x10000, kCap_us);
        if (us > longest) longest = us;
    }
    return uint16_t((longest + kTickPeriod_us - 1) / kTickPeriod_us);
}

}  // namespace voice
