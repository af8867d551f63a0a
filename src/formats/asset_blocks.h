// The show's asset blocks and the sizes of its stored tables: which blocks there are, in storage
// order, how large one may be, and how many pictures, clips and path steps the tables name.
//
// Freestanding: no standard library beyond the integer types.
#pragma once

#include <cstdint>

namespace formats {

// The eleven asset blocks in storage order.
enum BlockId : uint8_t {
    blockVoices = 0,
    blockBank,
    blockSong,
    blockBackdrop,
    blockTalker,
    blockSprites,
    blockClosing,
    blockWalker,
    blockFramesA,
    blockFramesB,
    blockFramesC,
};
inline constexpr int kBlockCount = 11;
// Each block is addressed by a segment of its own and walked with a 16-bit offset.
inline constexpr uint32_t kMaxBlockBytes = 65536;

inline constexpr int kTalkerFrames = 14;
inline constexpr int kWalkerPoses = 4;
inline constexpr int kAnimFrames = 27;
inline constexpr int kSpritePairs = 6;
inline constexpr int kSpritePathSteps = 30;
inline constexpr int kStripPictures = 3;
inline constexpr int kVoiceClips = 3;
inline constexpr int kPaletteBytes = 768;
inline constexpr int kExitScreenBytes = 4000;

// Pictures are at most 255 pixels wide and high (one byte each in the picture header).
inline constexpr int kMaxPictureSide = 255;
// The halves of a 320-column picture: each 160 columns, the right one drawn 160 to the right.
inline constexpr int kHalfWidth = 160;
inline constexpr int kScreenHeight = 200;

}  // namespace formats
