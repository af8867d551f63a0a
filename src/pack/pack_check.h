// The checks every pack passes before the machine is switched on, so that nothing malformed
// reaches the show program, which trusts its data: every picture the tables name decodes inside
// its block, every clip is a well-formed voice file inside blockVoices, the bank and the song
// hold the layouts the show's readers walk, every instrument the song names is in the bank, and
// all the blocks together with the program fit in the memory below 640 KiB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pack/pack_problem.h"
#include "pack/show_pack.h"

namespace pack {

// Warnings (what the show will do with a song that is likely not as meant) are appended to
// `warnings` when it is not null; they do not make the pack fail.
std::optional<PackProblem> checkPack(const ShowPack& pack,
                                     std::vector<PackProblem>* warnings = nullptr);

// One voice file at `offset` in `voices` (blockVoices, or a file of its own at offset 0): the
// header, then blocks walked to the terminator. On success `end` receives the offset just past
// the terminator.
std::optional<PackProblem> checkClip(std::span<const uint8_t> voices, uint32_t offset,
                                     const std::string& item, uint32_t* end = nullptr);

}  // namespace pack
