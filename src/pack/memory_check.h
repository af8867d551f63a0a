// The memory a pack needs with the program: the program's own (pc/program_memory.h) and every
// block on a paragraph of its own, as the loader lays them out below 640 KiB. A pack whose blocks
// each fit may still not fit together; this check tells how many bytes to cut, and where.
#pragma once

#include <cstdint>
#include <optional>

#include "pack/pack_problem.h"
#include "pack/show_pack.h"

namespace pack {

struct MemoryNeed {
    uint64_t programBytes = 0;  // below the first block (DOS, PSP, code, data, stack) and the
                                // frame buffer after the last
    uint64_t blockBytes = 0;    // the blocks, each rounded up to a paragraph
    uint64_t totalBytes() const { return programBytes + blockBytes; }
};

MemoryNeed memoryNeed(const ShowPack& pack);
std::optional<PackProblem> checkMemory(const ShowPack& pack);

}  // namespace pack
