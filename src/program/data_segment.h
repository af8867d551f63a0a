// The program's data segment: every variable of the program, the stored tables and the places
// the loader filled in. One object, built fresh at each program load with its starting values,
// living in the machine's memory at the data segment's paragraph.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/ctvoice/ctvoice_state.h"
#include "formats/show_layout.h"
#include "pc/pc.h"
#include "program/gfx_state.h"
#include "program/music_state.h"
#include "program/show_state.h"
#include "program/voice_state.h"

namespace show {

struct DataSegment {
    // Filled by the loader: the segment of each asset block, in storage order.
    uint16_t blockSegment[assets::kBlockCount] = {};

    // Stored items.
    assets::ShowLayout layout{};
    uint8_t masterPalette[assets::kPaletteBytes] = {};
    uint8_t exitScreen[assets::kExitScreenBytes] = {};

    // Variables, by subsystem.
    ShowState showState;
    ShowProgress progress;
    TickState tick;
    gfx::GfxState gfx;
    music::MusicState music;
    voice::VoiceState voice;
    drivers::CtVoiceState ctvoice;  // the speech driver's own variables
};

// The program's near data, as the code addresses it.
inline DataSegment& ds() {
    return *static_cast<DataSegment*>(pc::programData());
}

// A far pointer to a variable of the data segment (for BIOS and driver calls that take one).
inline pc::FarPtr dsPtr(const void* variable) {
    auto offset =
        static_cast<const uint8_t*>(variable) - static_cast<const uint8_t*>(pc::programData());
    return pc::FarPtr{static_cast<uint16_t>(offset), pc::dataSegment()};
}

// Position `offset` of asset block `block`.
inline pc::FarPtr blockPtr(uint8_t block, uint16_t offset) {
    return pc::FarPtr{offset, ds().blockSegment[block]};
}

}  // namespace show
