#include "embedded_show.h"

extern "C" const uint8_t dialtone_dos_show_bin[];
extern "C" const uint8_t dialtone_dos_show_bin_end[];
extern "C" const uint8_t dialtone_dos_show_info[];
extern "C" const uint8_t dialtone_dos_show_info_end[];

namespace dosexe {

RealModeProgram embeddedShowProgram() {
    const std::span<const uint8_t> bin(dialtone_dos_show_bin,
                                       size_t(dialtone_dos_show_bin_end - dialtone_dos_show_bin));
    const std::span<const uint8_t> info(
        dialtone_dos_show_info, size_t(dialtone_dos_show_info_end - dialtone_dos_show_info));
    if (info.empty()) {
        throw ExeError(
            "this build has no real-mode program (it was configured with "
            "-DDIALTONE_DOS=OFF)");
    }
    return readRealModeProgram(bin, info);
}

}  // namespace dosexe
