// Running the built programs as a user does, for the tests of the command line.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/file_bytes.h"

namespace apptest {

inline const std::string kDialtone = std::string(DIALTONE_BINARY_DIR) + "/src/app/dialtone";
inline const std::string kPackTool = std::string(DIALTONE_BINARY_DIR) + "/tools/pack/dialtone-pack";
inline const std::filesystem::path kSource = DIALTONE_SOURCE_DIR;
inline const std::filesystem::path kDefaultPack =
    std::filesystem::path(DIALTONE_BINARY_DIR) / "src/assets/default.pack";

// The exit status of a shell command line.
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using testing_support::slurp;

inline std::string quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

}  // namespace apptest
