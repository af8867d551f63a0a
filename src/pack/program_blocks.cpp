#include "pack/program_blocks.h"

namespace pack {

pc::ProgramImage withPackBlocks(pc::ProgramImage image, const ShowPack& pack) {
    for (int b = 0; b < assets::kBlockCount; ++b) {
        image.blocks[b] =
            pc::AssetBlockImage{pack.blocks[b].data(), uint32_t(pack.blocks[b].size())};
    }
    image.storedData = &pack.stored;
    return image;
}

}  // namespace pack
