#include "install/data_files.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "install/install_layout.h"

namespace install {
namespace {

namespace fs = std::filesystem;

// Build trees sit at most this many folders above a program built in them (build/src/app).
constexpr int kMaxBuildTreeDepth = 3;

bool holds(const fs::path& place, std::string_view marker) {
    std::error_code ec;
    return fs::exists(marker.empty() ? place : place / marker, ec);
}

// Looks in `places` in order; the first that holds `marker` is found.
Lookup search(const std::vector<fs::path>& places, std::string_view marker) {
    Lookup lookup;
    for (const fs::path& p : places) {
        lookup.tried.push_back(p);
        if (holds(p, marker)) {
            lookup.found = p;
            break;
        }
    }
    return lookup;
}

void addBuildTreePlace(std::vector<fs::path>& places, const fs::path& programs,
                       std::string_view name) {
    const std::string_view place = buildTreePlace(name);
    const fs::path tree = buildTreeOf(programs);
    if (!place.empty() && !tree.empty()) places.push_back((tree / place).lexically_normal());
}

}  // namespace

std::string Lookup::triedText() const {
    std::string text;
    for (size_t i = 0; i < tried.size(); ++i) {
        if (i > 0) text += i + 1 == tried.size() ? " and " : ", ";
        text += tried[i].string();
    }
    return text.empty() ? "nowhere" : text;
}

fs::path programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

fs::path buildTreeOf(const fs::path& programs) {
    fs::path folder = programs;
    for (int depth = 0; depth <= kMaxBuildTreeDepth && !folder.empty(); ++depth) {
        std::ifstream cache(folder / "CMakeCache.txt");
        for (std::string line; cache && std::getline(cache, line);) {
            if (line == "CMAKE_PROJECT_NAME:STATIC=dialtone") return folder;
        }
        if (folder == folder.parent_path()) break;
        folder = folder.parent_path();
    }
    return {};
}

Lookup findData(std::string_view name, std::string_view marker) {
    std::vector<fs::path> places;
    const char* chosen = std::getenv(kDataDirVariable);
    if (chosen && *chosen) {
        places.push_back(fs::path(chosen) / name);
        return search(places, marker);
    }
    const fs::path programs = programFolder();
    if (!programs.empty()) {
        places.push_back((programs / dataFolderFromPrograms() / name).lexically_normal());
        addBuildTreePlace(places, programs, name);
    }
    return search(places, marker);
}

Lookup findProgram(std::string_view name) {
    std::vector<fs::path> places;
    const fs::path programs = programFolder();
    if (!programs.empty()) {
        places.push_back(programs / name);
        addBuildTreePlace(places, programs, name);
    }
    return search(places, {});
}

}  // namespace install
