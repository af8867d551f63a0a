// Variables of the speech layer.
#pragma once

#include <cstdint>

namespace voice {

struct VoiceState {
    // Non-zero while a clip plays; its address is handed to the driver, which keeps it.
    uint16_t voiceStatus = 0;
};

}  // namespace voice
