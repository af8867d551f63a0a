// Little-endian fields of the show's formats (bank, song, voice files, the pack file), read from
// anything that yields a byte for `bytes[offset]`: a span, a pointer, or the show's view of a
// block. The caller has checked that the field lies inside the bytes.
//
// Freestanding: no standard library beyond the integer types.
#pragma once

#include <cstdint>

namespace formats {

template <typename Bytes>
constexpr uint16_t readU16(const Bytes& bytes, uint32_t offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) |
                                 static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

template <typename Bytes>
constexpr int16_t readS16(const Bytes& bytes, uint32_t offset) {
    return static_cast<int16_t>(readU16(bytes, offset));
}

// The 24-bit length of a voice-file block.
template <typename Bytes>
constexpr uint32_t readU24(const Bytes& bytes, uint32_t offset) {
    return readU16(bytes, offset) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + 2]))
                                        << 16;
}

template <typename Bytes>
constexpr uint32_t readU32(const Bytes& bytes, uint32_t offset) {
    return readU16(bytes, offset) | static_cast<uint32_t>(readU16(bytes, offset + 2)) << 16;
}

// Writes into anything that takes `bytes[offset] = value`.
template <typename Bytes>
constexpr void writeU16(Bytes& bytes, uint32_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

template <typename Bytes>
constexpr void writeU32(Bytes& bytes, uint32_t offset, uint32_t value) {
    writeU16(bytes, offset, static_cast<uint16_t>(value));
    writeU16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace formats
