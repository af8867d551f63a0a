// A show pack from a file, checked as the built-in one is before the machine is switched on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pack/pack_file.h"
#include "pack/show_pack.h"

namespace frontends {

// A pack holds eleven blocks of at most 64 KiB and its tables: anything far larger is refused
// before it is read whole.
constexpr uint64_t kMaxPackFileBytes = pack::kMaxPackFileBytes;

// Reads and checks `path` into `out`; on failure, one message naming the file, the item, the
// offset and the rule. The check's warnings (what the show will do with a song that is likely
// not as meant), each naming the file, go to `warnings` when it is not null.
std::optional<std::string> loadPackFile(const std::string& path, pack::ShowPack& out,
                                        std::vector<std::string>* warnings = nullptr);

// The same checks for a pack file's bytes that came another way (a web page's download or
// drop); `name` names it in the messages.
std::optional<std::string> loadPackBytes(const std::string& name, std::span<const uint8_t> bytes,
                                         pack::ShowPack& out,
                                         std::vector<std::string>* warnings = nullptr);

}  // namespace frontends
