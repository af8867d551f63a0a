// The real-mode interrupt vector table: 256 far pointers, offset word then segment word, from
// address 0, and the routines of the host that stand at far addresses of the machine (the
// BIOS's, and the program's handlers, which the program gives as functions). Every read or
// write of a vector goes through here.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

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

class InterruptVectors {
  public:
    explicit InterruptVectors(Memory& memory) : memory_(memory) {}

    pc::FarProc get(uint8_t vector) const { return readVector(memory_, vector); }
    void set(uint8_t vector, pc::FarProc proc) { writeVector(memory_, vector, proc); }

    // A routine of the host at `where`: what a vector that leads there runs.
    void placeRoutine(pc::FarProc where, std::function<void()> routine);
    // Where one of the program's handlers stands in its code segment: a new address, 16 bytes
    // after the last, the first time it is asked for, the same one after that.
    pc::FarProc handlerAddress(pc::InterruptHandler handler, uint16_t codeSegment);
    // Runs what `vector` leads to; an address with no routine behind it returns at once (IRET).
    void call(uint8_t vector) const;

  private:
    Memory& memory_;
    std::unordered_map<uint32_t, std::function<void()>> routines_;  // by linear address
    std::unordered_map<pc::InterruptHandler, pc::FarProc> handlerAddresses_;
    uint16_t nextHandlerOffset_ = 0x0100;
};

}  // namespace vpc
