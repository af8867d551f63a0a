// The program's layer over the speech driver: prepare it, start a clip (stopping any clip still
// playing), shut it down. The driver keeps voiceStatus non-zero while a clip plays.
#pragma once

#include <cstdint>

namespace voice {

enum VoiceClip : uint8_t { voiceClip1 = 0, voiceClip2 = 1, voiceClip3 = 2 };

void initVoice();
void playVoiceClip(VoiceClip clip);
void terminateVoice();
// The longest of the three clips as whole BIOS timer ticks (at most 65,535), read from the clips
// themselves: how long the final wait may have to let one play.
uint16_t longestClipTicks();

}  // namespace voice
