// The row loop of the run-length decoders: the runs of `rows` rows of a picture `width` pixels
// wide, read from `src`, each row landing at FrameBuffer offset `dst` plus 320 per row (for a
// left-clipped picture that lies before its screen row). Only picture columns from
// `firstColumn` up to, not including, `endColumn` are drawn; the runs of the others are read and
// stepped over. A run passing the row's width (damaged data) is cut there; a row that never
// reaches its width ends after 512 runs.
//
// The virtual PC runs rle_rows.cpp, one machine call per far access and block move; the
// real-mode build runs the same loop hand-written for the 386 (src/dos/rle_rows.asm), with
// 32-bit string moves, so that the executable keeps the show's pace on a slow machine.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace gfx {

// A well-formed row of at most 255 pixels has at most 255 runs. Runs of count 0 are harmless, so
// they are allowed too, but a row that never reaches its width (damaged data) ends after this
// many runs instead of reading on through the block for ever.
constexpr uint16_t kMaxRunsPerRow = 512;

void decodeRleRows(pc::FarPtr src, uint16_t dst, uint8_t width, uint16_t rows, uint16_t firstColumn,
                   uint16_t endColumn);

}  // namespace gfx
