// A show pack from a file, checked as the built-in one is before the machine is switched on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pack/show_pack.h"

namespace frontends {

// Reads and checks `path` into `out`; on failure, one message naming the file, the item, the
// offset and the rule. The check's warnings (what the show will do with a song that is likely
// not as meant), each naming the file, go to `warnings` when it is not null.
std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out,
                                        std::vector<std::string>* warnings = nullptr);

}  // namespace frontends
