// What --pack names: a pack file, read and checked as the built-in pack is, or a show's source
// folder (or its manifest), built in memory exactly as `dialtone-pack build` builds it.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "pack/show_pack.h"

namespace app {

// Loads `path` into `out`. Warnings of a build go to `warnings` as the tool prints them; on
// failure, the message naming the file and the problem.
// Whether `path` names a show's source folder (or its manifest) rather than a pack file.
bool isShowSource(const std::filesystem::path& path);

std::optional<std::string> loadPackSource(const std::filesystem::path& path, pack::ShowPack& out,
                                          std::ostream& warnings);

}  // namespace app
