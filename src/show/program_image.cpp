#include "show/program_image.h"

#include <cstring>
#include <new>

#include "drivers/ctvoice/ctvoice.h"
#include "pc/program_memory.h"
#include "program/data_segment.h"
#include "show/run_show.h"

namespace show {
namespace {

// The code in front of the data segment: the speech driver, then the program.
constexpr uint32_t kCodeBytes = pc::kShowCodeBytes;
constexpr uint32_t kStackBytes = pc::kShowStackBytes;
// The header's minimum allocation beyond the image: 4,085 paragraphs, which hold FrameBuffer.
constexpr uint32_t kExtraBytes = pc::kShowExtraBytes;
// The pack check counts the memory the program needs from these figures.
static_assert(sizeof(DataSegment) == pc::kShowDataBytes,
              "the data segment changed size: set pc::kShowDataBytes (pc/program_memory.h)");

void constructDataSegment(void* data, const pc::ProgramLoad& load) {
    DataSegment* d = new (data) DataSegment{};
    const auto* stored = static_cast<const assets::StoredData*>(load.storedData);
    if (stored) {
        d->layout = stored->layout;
        std::memcpy(d->masterPalette, stored->masterPalette, sizeof d->masterPalette);
        std::memcpy(d->exitScreen, stored->exitScreen, sizeof d->exitScreen);
    }
    for (int b = 0; b < assets::kBlockCount; ++b) d->blockSegment[b] = load.blockSegment[b];
    d->gfx.frameBufferSegment = load.frameBufferSegment;
}

void entry() {
    runShow();
}

}  // namespace

pc::ProgramImage programImage() {
    pc::ProgramImage image;
    image.name = "show";
    image.codeBytes = kCodeBytes;
    image.dataBytes = sizeof(DataSegment);
    image.stackBytes = kStackBytes;
    image.extraBytes = kExtraBytes;
    image.blockCount = assets::kBlockCount;
    image.construct = constructDataSegment;
    image.main = entry;
    image.driverEntry = drivers::ctVoiceEntry;
    return image;
}

}  // namespace show

// The speech driver keeps its variables in the program's data segment.
drivers::CtVoiceState& drivers::ctVoiceState() {
    return show::ds().ctvoice;
}
