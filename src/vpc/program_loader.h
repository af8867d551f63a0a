// The program loader: places a program's image in memory the way the DOS loader does, above a
// PSP at the first free paragraph: code, data segment, stack, then each asset block on its own
// paragraph, and the frame buffer on the first paragraph after the image.
#pragma once

#include <cstdint>
#include <string>

#include "pc/program.h"
#include "pc/program_memory.h"
#include "vpc/memory.h"

namespace vpc {

// Where the loader put the program (for tests and front ends).
struct LoadedProgram {
    pc::ProgramLoad load;
    uint32_t imageEnd = 0;  // linear address of the first byte after the load image
};

constexpr uint16_t kPspSegment = pc::kShowPspSegment;  // the first free paragraph a lean DOS leaves

// Loads `image` into `memory` and describes it in `out`. Returns why the load is refused (the
// image does not fit real mode or the memory below 640 KiB), or an empty text when it is done.
// The data segment is not built here: the caller runs image.construct once the machine stands.
std::string loadProgram(Memory& memory, const pc::ProgramImage& image, LoadedProgram& out);

}  // namespace vpc
