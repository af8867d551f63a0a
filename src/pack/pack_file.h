// The show pack file: a header with a magic and a version, the eleven blocks in storage order,
// and the stored data with the tables of the pack's own blocks. docs/pack-format.md describes
// the bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pack/pack_problem.h"
#include "pack/show_pack.h"

namespace pack {

// A pack holds eleven blocks of at most 64 KiB and its tables: a file far larger is refused by
// its size before it is read.
constexpr uint64_t kMaxPackFileBytes = 4u << 20;

// The name of asset block `block` ("blockVoices" ... "blockFramesC"), for messages.
const char* blockName(int block);

// The title is cut to 255 bytes; blocks over 65,536 bytes are for checkPack to refuse, and
// readPack refuses them.
std::vector<uint8_t> writePack(const ShowPack& pack);
// Reads the file's structure only (magic, version, sizes, truncation, nothing left over);
// checkPack then checks the content. Never reads outside `bytes`; `out` is changed only when
// the file is read whole.
std::optional<PackProblem> readPack(std::span<const uint8_t> bytes, ShowPack& out);

}  // namespace pack
