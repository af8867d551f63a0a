// The memory the show program takes on the virtual PC beyond its asset blocks, as figures of
// its image: the loader puts a PSP at the first free paragraph a lean DOS leaves, then the code,
// the data segment and the stack, then each block on its own paragraph, then the frame buffer
// the header asks for. The program image is built from these figures and the loader checks its
// own against them (show/program_image.cpp, vpc/program_loader.cpp), so that the pack check that
// adds the blocks to them (pack/memory_check.h) says what the loader will.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint32_t kShowPspSegment = 0x0900;
constexpr uint32_t kShowCodeBytes = 0x6000;  // the speech driver, then the program
constexpr uint32_t kShowDataBytes = 26536;   // sizeof(show::DataSegment)
constexpr uint32_t kShowStackBytes = 1024;
constexpr uint32_t kShowExtraBytes = 4085 * 16;   // the frame buffer, beyond the image
constexpr uint32_t kConventionalBytes = 0xA0000;  // 640 KiB below the video memory

constexpr uint32_t paragraphsOf(uint32_t bytes) {
    return (bytes + 15) / 16;
}

// The first paragraph after the stack: where the first block goes.
constexpr uint32_t kShowFirstBlockParagraph =
    kShowPspSegment + 0x10 + paragraphsOf(kShowCodeBytes) + paragraphsOf(kShowDataBytes) +
    paragraphsOf(kShowStackBytes);

}  // namespace pc
