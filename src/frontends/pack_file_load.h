// A show pack from a file, checked as the built-in one is before the machine is switched on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pack/show_pack.h"

namespace frontends {

// A pack holds eleven blocks of at most 64 KiB and its tables: anything far larger is refused
// before it is read whole.
constexpr uint64_t kMaxPackFileBytes = 4 * 1024 * 1024;

// Reads and checks `path` into `out`; on failure, one message naming the file, the item, the
// offset and the rule.
std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out);

// The same checks for a pack file's bytes that came another way (a web page's download or
// drop); `name` names it in the message.
std::optional<std::string> loadPackBytes(const std::string& name, std::span<const uint8_t> bytes,
                                         pack::ShowPack& out);

}  // namespace frontends
