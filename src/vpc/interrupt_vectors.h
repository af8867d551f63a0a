// The real-mode interrupt vector table: 256 far pointers, offset word then segment word, from
// address 0. Every read or write of a vector goes through here.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "vpc/memory.h"

namespace vpc {

constexpr uint32_t kVectorTable = 0;
constexpr int kVectorCount = 256;

constexpr uint32_t vectorAddress(uint8_t vector) {
    return kVectorTable + uint32_t{vector} * 4;
}

inline pc::FarProc readVector(const Memory& memory, uint8_t vector) {
    return pc::FarProc{memory.word(vectorAddress(vector)), memory.word(vectorAddress(vector) + 2)};
}

inline void writeVector(Memory& memory, uint8_t vector, pc::FarProc proc) {
    memory.setWord(vectorAddress(vector), proc.offset);
    memory.setWord(vectorAddress(vector) + 2, proc.segment);
}

}  // namespace vpc
