// How the show matches an instrument name of the song against a name of the bank: both 9-byte
// fields are upper-cased (a-z only, all nine bytes), then compared up to and including the first
// pair of NULs, or over all nine bytes when neither ends earlier.
#pragma once

#include <cstdint>

#include "formats/bank_layout.h"

namespace pack {

constexpr int kInstrumentNameBytes = formats::kInstrumentNameBytes;

bool instrumentNamesMatch(const uint8_t* songName, const uint8_t* bankName);

}  // namespace pack
