#include "vpc/program_loader.h"

#include <cstring>

namespace vpc {
namespace {

static_assert(kConventionalTop == pc::kConventionalBytes, "the pack check counts to this top");

uint16_t paragraphs(uint32_t bytes) {
    return uint16_t((bytes + 15) / 16);
}

// The PSP the program's segments follow: int 20h first, as every PSP begins, and the top of
// memory at offset 2.
void writePsp(Memory& memory) {
    uint8_t* psp = memory.data() + uint32_t(kPspSegment) * 16;
    std::memset(psp, 0, 256);
    psp[0] = 0xCD;
    psp[1] = 0x20;
    memory.setWord(uint32_t(kPspSegment) * 16 + 2, uint16_t(kConventionalTop / 16));
}

}  // namespace

std::string loadProgram(Memory& memory, const pc::ProgramImage& image, LoadedProgram& out) {
    if (image.blockCount > pc::kMaxAssetBlocks || image.dataBytes > 0x10000) {
        return "the program's layout does not fit real mode";
    }
    pc::ProgramLoad& load = out.load;
    load = pc::ProgramLoad{};
    load.storedData = image.storedData;
    load.pspSegment = kPspSegment;
    load.codeSegment = uint16_t(kPspSegment + 0x10);
    load.dataSegment = uint16_t(load.codeSegment + paragraphs(image.codeBytes));
    load.stackSegment = uint16_t(load.dataSegment + paragraphs(image.dataBytes));
    uint32_t next = uint32_t(load.stackSegment) + paragraphs(image.stackBytes);
    uint32_t imageEnd = next * 16;
    for (int b = 0; b < image.blockCount; ++b) {
        const uint32_t size = image.blocks[b].size;
        if (size > 0x10000) return "an asset block is larger than 64 KiB";
        load.blockSegment[b] = uint16_t(next);
        imageEnd = next * 16 + size;
        next += paragraphs(size);
    }
    out.imageEnd = imageEnd;
    load.frameBufferSegment = paragraphs(imageEnd);
    const uint64_t needed = uint64_t(load.frameBufferSegment) * 16 + image.extraBytes;
    if (needed > kConventionalTop) {
        return "not enough memory: the program needs " + std::to_string(needed) +
               " bytes below 640 KiB and the machine has " + std::to_string(kConventionalTop);
    }

    writePsp(memory);
    std::memset(memory.data() + uint32_t(load.codeSegment) * 16, 0,
                size_t(load.frameBufferSegment - load.codeSegment) * 16);
    for (int b = 0; b < image.blockCount; ++b) {
        if (image.blocks[b].size) {
            std::memcpy(memory.data() + uint32_t(load.blockSegment[b]) * 16, image.blocks[b].bytes,
                        image.blocks[b].size);
        }
    }
    return {};
}

}  // namespace vpc
