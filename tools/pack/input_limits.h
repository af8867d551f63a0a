// How large each kind of file dialtone-pack reads may be, checked by its size before a byte is
// read: generous for what a show can use, far below what would exhaust memory.
#pragma once

#include <cstdint>

#include "pack/pack_file.h"

namespace packtool {

constexpr uint64_t kMaxPackFileBytes = pack::kMaxPackFileBytes;
constexpr uint64_t kMaxManifestBytes = 1u << 20;
constexpr uint64_t kMaxPaletteFileBytes = 1u << 20;
constexpr uint64_t kMaxPngFileBytes = 64u << 20;
constexpr uint64_t kMaxSongFileBytes = 1u << 20;  // blockSong holds 64 KiB: the message says so
constexpr uint64_t kMaxBankFileBytes = 1u << 20;
constexpr uint64_t kMaxVoiceFileBytes = 16u << 20;
constexpr uint64_t kMaxWavFileBytes = 256u << 20;  // far beyond any clip a 64 KiB block can hold
constexpr uint64_t kMaxMidiFileBytes = 8u << 20;
constexpr uint64_t kMaxScoreFileBytes = 1u << 20;
constexpr uint64_t kMaxInstrumentListBytes = 1u << 20;
constexpr uint64_t kMaxScreenFileBytes = 16u << 20;
constexpr uint64_t kMaxWebPageFileBytes = 256u << 20;  // the page's script and WebAssembly

}  // namespace packtool
