// The show's real-mode program as this build made it (src/dos), carried inside the tools that
// write the show's DOS executable.
#pragma once

#include "exe_image.h"

namespace dosexe {

// Throws ExeError when this build was made without the real-mode program (-DDIALTONE_DOS=OFF).
RealModeProgram embeddedShowProgram();

}  // namespace dosexe
