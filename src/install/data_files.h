// Where this copy of dialtone keeps its parts: found from the running program, so that an
// installed copy works wherever its prefix is moved (bin/dialtone finds ../share/dialtone/),
// and the build tree still works before anything is installed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace install {

// The variable that names the folder to take every data file from instead.
constexpr const char* kDataDirVariable = "DIALTONE_DATA_DIR";

// The outcome of a search: the place found (empty when none) and every place looked in.
struct Lookup {
    std::filesystem::path found;
    std::vector<std::filesystem::path> tried;

    explicit operator bool() const { return !found.empty(); }
    // "A, B and C", for a message that says where a missing part was looked for.
    std::string triedText() const;
};

// The folder of the running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path programFolder();

// A data file or folder of this copy by its installed name under share/dialtone/ ("web",
// "NIGHTOWL.EXE", "nightowl.pack"), where `marker` (a file inside a folder, or empty for the
// thing itself) exists: only under $DIALTONE_DATA_DIR when that is set; else in the share folder
// beside the program's bin folder; else, for a program that runs from its build tree, where the
// build makes it.
Lookup findData(std::string_view name, std::string_view marker = {});

// A program of this copy ("dialtone-media"): beside the running program, else in its build tree.
Lookup findProgram(std::string_view name);

// The build tree the running program belongs to: the nearest folder above it that holds a
// CMakeCache.txt; empty for an installed copy.
std::filesystem::path buildTreeOf(const std::filesystem::path& programFolder);

}  // namespace install
