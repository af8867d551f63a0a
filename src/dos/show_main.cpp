// The show as a real-mode program: its data segment with every starting value in the load
// image, the map of its asset blocks that the executable writer fills in, the speech driver's
// far entry, and the entry from the start-up code.
#include <cstddef>

#include "dos/exe_info.h"
#include "drivers/ctvoice/ctvoice.h"
#include "program/data_segment.h"
#include "show/run_show.h"

extern "C" {

// The first paragraph of the data segment. Constant-initialised: the image carries it as it
// stands, and the executable writer lays the pack's stored items into `layout` onward.
[[gnu::section(".dataseg")]] constinit show::DataSegment dosShowData;

// Each asset block's paragraph relative to the near group, then the frame buffer's; written by
// the executable writer, turned into segments at start-up (the image has no relocations).
[[gnu::section(".data.blockmap")]] uint16_t dosBlockMap[assets::kBlockCount + 1] = {};

// Symbols of the start-up code and the linker script, used here only for their addresses.
extern char dosStart[];
extern char dosImageEnd[];
extern char dosStackTop[];
}

namespace {

// The stored items lie in the data segment in the order and layout of assets::StoredData, so
// that the writer can lay a pack's stored data there in one piece.
using show::DataSegment;
static_assert(offsetof(DataSegment, masterPalette) - offsetof(DataSegment, layout) ==
              offsetof(assets::StoredData, masterPalette));
static_assert(offsetof(DataSegment, exitScreen) - offsetof(DataSegment, layout) ==
              offsetof(assets::StoredData, exitScreen));

[[gnu::section(".exeinfo"), gnu::used]] const dos::ExeInfoOf<const void*> kExeInfo = {
    dos::kExeInfoMagic, sizeof(assets::StoredData), assets::kBlockCount, dosStart,     dosImageEnd,
    dosStackTop,        &dosShowData.layout,        dosBlockMap,         &dosShowData,
};
static_assert(sizeof kExeInfo == dos::kExeInfoWords * 4);

uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace

extern "C" [[noreturn]] void dosMain(uint16_t /*pspSegment*/) {
    const uint16_t cs = codeSegment();
    for (int b = 0; b < assets::kBlockCount; ++b) {
        dosShowData.blockSegment[b] = uint16_t(cs + dosBlockMap[b]);
    }
    dosShowData.gfx.frameBufferSegment = uint16_t(cs + dosBlockMap[assets::kBlockCount]);
    show::runShow();
}

extern "C" uint16_t dosDriverCall(uint16_t function, uint16_t value, pc::FarPtr pointer) {
    return drivers::ctVoiceEntry(function, value, pointer);
}
