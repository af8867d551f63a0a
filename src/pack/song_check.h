// Checks of a ROL song before it may reach the show: the loader's and the sequencer's walks stay
// inside the song, and nothing the show would do with it is undefined. What the show plays as
// defined but likely not as meant (a name the bank lacks, an instrument event that is never
// applied, an instrument on a voice of another kind) is a warning, not a refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pack/pack_problem.h"

namespace pack {

// `song` is the whole of blockSong, `bank` the bank the song will be played with. Warnings, each
// saying what the show will do, are appended to `warnings` when it is not null.
std::optional<PackProblem> checkSong(std::span<const uint8_t> song, std::span<const uint8_t> bank,
                                     std::vector<PackProblem>* warnings = nullptr);

}  // namespace pack
