// Checks of an instrument bank (BNK) before it may reach the show: its size and the layout the
// show's bank reader relies on (formats/bank_layout.h), with a message that says what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "formats/bank_layout.h"
#include "pack/pack_problem.h"

namespace pack {

constexpr uint32_t kMaxBankBytes = formats::kBankBlockBytes;

// nullopt when `bank` is at most 8,096 bytes and the show's reader handles it correctly.
std::optional<PackProblem> checkBank(std::span<const uint8_t> bank);

}  // namespace pack
