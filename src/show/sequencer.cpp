#include "show/sequencer.h"

#include "gfx/frame_buffer.h"
#include "gfx/rle_draw.h"
#include "gfx/sprite_path.h"
#include "pc/pc.h"
#include "program/data_segment.h"
#include "show/tick.h"
#include "voice/voice.h"

namespace show {
namespace {

constexpr uint8_t kLongCycleSteps = 14;  // talkStep 14: the animation has begun
constexpr uint8_t kShortCycleSteps = 5;
constexpr uint8_t kShortCycles = 6;
constexpr uint8_t kTalkerClipStep = 6;
constexpr int16_t kAnimClipFrame = 11;
constexpr int16_t kSpritePathFrame = 18;
constexpr int16_t kHalfWidth = 160;
constexpr int16_t kWalkerStartX = 220;
constexpr int16_t kCloseStartX = -480;
constexpr int16_t kCloseEndX = 320;
constexpr int16_t kCloseStepX = 10;

// The walking figure's pose (index into the stored poses) for each talk step of the long cycle.
constexpr uint8_t kWalkerPoseOfStep[kLongCycleSteps] = {0, 0, 0, 0, 2, 2, 1, 0, 0, 3, 3, 3, 3, 3};

void transferFrame() {
    ds().gfx.blitRect = gfx::BlitRect{0, 0, gfx::kScreenWidth, gfx::kScreenHeight};
    gfx::blitRect();
}

}  // namespace

void composeShowFrame() {
    const ShowState& s = ds().showState;
    drawBackdrop();
    if (s.talkStep != kLongCycleSteps) {
        if (s.talkCycle == kShortCycles) drawWalker();
        drawTalker();
    }
    // Read again: the pass in which the talker reaches step 14 also draws animation frame 0.
    if (s.talkStep == kLongCycleSteps) drawAnimFrame();
}

void drawBackdrop() {
    const assets::ShowLayout& layout = ds().layout;
    gfx::drawImage(0, 0, gfx::ImageLocation{assets::blockBackdrop, layout.backdrop[0]});
    gfx::drawImage(kHalfWidth, 0, gfx::ImageLocation{assets::blockBackdrop, layout.backdrop[1]});
}

void drawTalker() {
    ShowState& s = ds().showState;
    const uint16_t picture = ds().layout.talker[s.talkStep];
    if (s.talkStep == kTalkerClipStep) voice::playVoiceClip(voice::voiceClip2);
    s.talkStep = uint8_t(s.talkStep + 1);
    if (s.talkCycle != kShortCycles && s.talkStep == kShortCycleSteps) {
        s.talkCycle = uint8_t(s.talkCycle + 1);
        s.talkStep = 0;
    }
    gfx::drawImage(0, 0, gfx::ImageLocation{assets::blockTalker, picture});
}

void drawWalker() {
    ShowState& s = ds().showState;
    const int16_t x = s.walkerX;
    const assets::WalkerPose pose = ds().layout.walker[kWalkerPoseOfStep[s.talkStep]];
    if (s.talkStep == 4) s.walkerX = int16_t(s.walkerX + 6);
    s.walkerX = int16_t(s.walkerX - 12);
    gfx::drawImageClipped(x, pose.row, gfx::ImageLocation{assets::blockWalker, pose.offset});
}

void drawAnimFrame() {
    ShowState& s = ds().showState;
    if (s.animFrame == kAnimClipFrame) voice::playVoiceClip(voice::voiceClip3);
    if (s.animFrame == kSpritePathFrame) gfx::playSpritePath();
    const assets::AnimFrame frame = ds().layout.anim[s.animFrame];
    gfx::drawImage(0, 0, gfx::ImageLocation{frame.block, frame.left});
    gfx::drawImage(kHalfWidth, 0, gfx::ImageLocation{frame.block, frame.right});
    s.animFrame = int16_t(s.animFrame + 1);
    if (s.animFrame >= assets::kAnimFrames) {
        waitTicks(5);
        runClosingScene();
        s.animFrame = 0;
        s.talkStep = 0;
        s.walkerX = kWalkerStartX;
    }
}

void runClosingScene() {
    ShowState& s = ds().showState;
    const assets::ShowLayout& layout = ds().layout;
    int32_t step = 0;
    while (s.closeX <= kCloseEndX) {
        pc::mark("closing_step", ++step);
        drawBackdrop();
        gfx::drawImageClipped(0, 0, gfx::ImageLocation{assets::blockClosing, layout.closingBase});
        s.closeCountdown = int8_t(s.closeCountdown - 1);
        if (s.closeCountdown < -3) s.closeCountdown = 3;
        if (s.closeCountdown == 0) voice::playVoiceClip(voice::voiceClip1);
        const uint16_t* strip = s.closeCountdown > 0 ? layout.stripA : layout.stripB;
        for (int i = 0; i < assets::kStripPictures; ++i) {
            gfx::drawImageClipped(int16_t(s.closeX + i * kHalfWidth), 0,
                                  gfx::ImageLocation{assets::blockClosing, strip[i]});
        }
        transferFrame();
        s.closeX = int16_t(s.closeX + kCloseStepX);
    }
    s.closeX = kCloseStartX;
    s.showFinished = 1;
}

}  // namespace show
