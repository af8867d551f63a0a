// The DOS executable (MZ) header, as DOS's loader reads it: the file's length in 512-byte pages,
// the header's length in paragraphs, the extra memory the program needs and will take beyond
// its load image, and its initial CS:IP and SS:SP relative to the load segment. Ours carry no
// relocations: the program finds its segments from CS at run time.
#pragma once

#include <array>
#include <cstdint>

namespace dosexe {

constexpr uint32_t kHeaderBytes = 32;  // 28 bytes of fields, padded to two paragraphs

struct MzFields {
    uint32_t imageBytes = 0;          // the load image that follows the header
    uint16_t minExtraParagraphs = 0;  // DOS refuses to start the program without these
    uint16_t maxExtraParagraphs = 0xFFFF;
    uint16_t stackSegment = 0;  // relative to the load segment
    uint16_t stackPointer = 0;
    uint16_t codeSegment = 0;  // relative to the load segment
    uint16_t instructionPointer = 0;
};

std::array<uint8_t, kHeaderBytes> mzHeader(const MzFields& fields);
// The fields back from a header; false when `bytes` is not one of ours (no "MZ", short, or with
// relocations).
bool readMzHeader(const uint8_t* bytes, uint32_t size, MzFields& fields);

}  // namespace dosexe
