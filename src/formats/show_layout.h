// The stored tables of a show: where every picture and clip lies in its asset block, plus the
// palette, the exit screen and the sprite path. A show pack carries one of these for its own
// blocks; the loader copies it into the program's data segment.
#pragma once

#include <cstdint>

#include "formats/asset_blocks.h"

namespace assets {

// The blocks and the table sizes are format facts (formats/asset_blocks.h).
using formats::BlockId;
using enum formats::BlockId;
using formats::kAnimFrames;
using formats::kBlockCount;
using formats::kExitScreenBytes;
using formats::kMaxBlockBytes;
using formats::kPaletteBytes;
using formats::kSpritePairs;
using formats::kSpritePathSteps;
using formats::kStripPictures;
using formats::kTalkerFrames;
using formats::kVoiceClips;
using formats::kWalkerPoses;

struct WalkerPose {
    uint16_t offset;  // in blockWalker
    int16_t row;      // screen row of the pose's top edge
};

struct AnimFrame {
    uint8_t block;  // blockFramesA, blockFramesB or blockFramesC
    uint8_t reserved;
    uint16_t left;   // left half, drawn at column 0
    uint16_t right;  // right half, drawn at column 160
};

struct SpritePair {
    uint16_t left;  // in blockSprites
    uint16_t right;
};

struct PathPoint {
    int16_t x;
    int16_t y;
};

struct ShowLayout {
    uint16_t backdrop[2];             // blockBackdrop: left half, right half
    uint16_t talker[kTalkerFrames];   // blockTalker
    WalkerPose walker[kWalkerPoses];  // blockWalker, in storage order
    AnimFrame anim[kAnimFrames];
    SpritePair sprites[kSpritePairs];  // blockSprites
    uint16_t closingBase;              // blockClosing
    uint16_t stripA[kStripPictures];   // blockClosing, the lit banner
    uint16_t stripB[kStripPictures];   // blockClosing, the dark banner
    uint16_t clips[kVoiceClips];       // blockVoices: start of voiceClip1..3
    PathPoint spritePath[kSpritePathSteps];
};

// Everything of a show that is stored in the data segment rather than in a block.
struct StoredData {
    ShowLayout layout;
    uint8_t masterPalette[kPaletteBytes];  // 256 x (r, g, b), 6 bits each
    uint8_t exitScreen[kExitScreenBytes];  // 80 x 25 cells of (character, attribute)
};

}  // namespace assets
