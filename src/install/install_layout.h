// The layout of an installed copy and of the build tree, as CMake configured it
// (install_layout.cpp.in). Every path is relative, so that no path of the machine that built the
// programs is built into them.
#pragma once

#include <string_view>

namespace install {

// The data folder as seen from the programs' folder ("../share/dialtone").
std::string_view dataFolderFromPrograms();

// Where the build makes the part `name` (a data file's installed name, or a program's),
// relative to the top of the build tree; empty when the build makes no such part.
std::string_view buildTreePlace(std::string_view name);

// The commit the programs were built from, "" when the sources were not a git checkout.
std::string_view buildCommit();

}  // namespace install
