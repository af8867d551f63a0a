// Little-endian fields of the pack's formats: read from a span whose bounds the caller has already
// checked (formats/little_endian.h), or appended to a growing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/little_endian.h"

namespace pack {

// The readers are the formats' own.
using formats::readS16;
using formats::readU16;
using formats::readU32;

inline void appendU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void appendU32(std::vector<uint8_t>& out, uint32_t value) {
    appendU16(out, value & 0xFFFF);
    appendU16(out, value >> 16);
}

}  // namespace pack
