// Running the built programs as a user does, for the tests of the command line.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"

namespace apptest {

using testing_support::kDefaultPack;
using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;
using testing_support::kSource;

// The exit status of a shell command line.
inline constexpr auto run = testing_support::commandStatus;

using testing_support::slurp;

inline std::string quote(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

}  // namespace apptest
