// A pack's blocks and stored tables handed to a program's image: the program says what it is
// (show::programImage()), the pack fills in what it carries.
#pragma once

#include "pack/show_pack.h"
#include "pc/program.h"

namespace pack {

// `image` with its asset blocks and stored data taken from `pack` (which must outlive the run).
pc::ProgramImage withPackBlocks(pc::ProgramImage image, const ShowPack& pack);

}  // namespace pack
