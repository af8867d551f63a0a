#include "app/media_binary.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace app {

int runMediaProgram(char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "dialtone: cannot find where dialtone is installed: %s\n",
                     ec.message().c_str());
        return 2;
    }
    const std::filesystem::path media = self.parent_path() / "dialtone-media";
    ::execv(media.c_str(), argv);
    std::fprintf(stderr,
                 "dialtone: a window, the terminal player and --render need %s: %s (a run with "
                 "--headless does not); build it with scripts/build.sh (it needs SDL2 and "
                 "FFmpeg), or install the dialtone package\n",
                 media.c_str(), std::strerror(errno));
    return 2;
}

}  // namespace app
