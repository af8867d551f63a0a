// Running the built programs as a user does, for the tests of the command line.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/built_programs.h"
#include "support/file_bytes.h"

namespace apptest {

using testing_support::kDefaultPack;
using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;
using testing_support::kSource;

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
