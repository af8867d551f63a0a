#include "pack/memory_check.h"

#include <algorithm>
#include <array>
#include <string>

#include "pack/pack_file.h"
#include "pc/program_memory.h"

namespace pack {

// The loader puts each block on the paragraph after the one before, and the frame buffer on the
// paragraph after the last.
MemoryNeed memoryNeed(const ShowPack& pack) {
    MemoryNeed need;
    need.programBytes = uint64_t(pc::kShowFirstBlockParagraph) * 16 + pc::kShowExtraBytes;
    for (const auto& block : pack.blocks) need.blockBytes += (block.size() + 15) / 16 * 16;
    return need;
}

std::optional<PackProblem> checkMemory(const ShowPack& pack) {
    const MemoryNeed need = memoryNeed(pack);
    if (need.totalBytes() <= pc::kConventionalBytes) return std::nullopt;
    const uint64_t over = need.totalBytes() - pc::kConventionalBytes;
    std::array<int, assets::kBlockCount> order{};
    for (int b = 0; b < assets::kBlockCount; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return pack.blocks[a].size() > pack.blocks[b].size(); });
    std::string rule =
        "the show needs " + withThousands(need.totalBytes()) + " bytes of memory below 640 KiB (" +
        withThousands(need.programBytes) + " for DOS, the program and its frame buffer, " +
        withThousands(need.blockBytes) + " for the blocks), " + withThousands(over) +
        " more than the " + withThousands(pc::kConventionalBytes) +
        " there are; cut the blocks by " + withThousands(over) + " bytes in all, largest first:";
    // One line: the player prints it as its one line of refusal.
    for (int i = 0; i < 4; ++i) {
        const int b = order[i];
        rule +=
            std::string(i ? ", " : " ") + blockName(b) + " " + withThousands(pack.blocks[b].size());
    }
    return PackProblem{"the pack", 0, rule, false};
}

}  // namespace pack
