// The stored tables of a show: where every picture and clip lies in its asset block, plus the
// palette, the exit screen and the sprite path. A show pack carries one of these for its own
// blocks; the loader copies it into the program's data segment.
#pragma once

#include <cstdint>

namespace assets {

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
constexpr int kBlockCount = 11;
constexpr uint32_t kMaxBlockBytes = 65536;

constexpr int kTalkerFrames = 14;
constexpr int kWalkerPoses = 4;
constexpr int kAnimFrames = 27;
constexpr int kSpritePairs = 6;
constexpr int kSpritePathSteps = 30;
constexpr int kStripPictures = 3;
constexpr int kVoiceClips = 3;
constexpr int kPaletteBytes = 768;
constexpr int kExitScreenBytes = 4000;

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
