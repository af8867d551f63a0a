#include "gfx/sprite_path.h"

#include "gfx/frame_buffer.h"
#include "gfx/rle_draw.h"
#include "pc/pc.h"
#include "program/data_segment.h"
#include "program/tick_wait.h"

namespace gfx {

assets::SpritePair selectSpritePair(uint8_t step) {
    const assets::SpritePair* pairs = show::ds().layout.sprites;
    // Step 20 goes back to pair 3 between the two steps of pair 4 and the steps of pair 5.
    if (step == 20) return pairs[3];
    if (step <= 8) return pairs[0];
    if (step == 9) return pairs[1];
    if (step == 10) return pairs[2];
    if (step <= 17) return pairs[3];
    if (step <= 19) return pairs[4];
    return pairs[5];
}

void showSpritePair(int16_t x, int16_t y, uint8_t step) {
    const assets::SpritePair pair = selectSpritePair(step);
    drawImageClipped(x, y, ImageLocation{assets::blockSprites, pair.left});
    drawImageClipped(int16_t(x + 160), y, ImageLocation{assets::blockSprites, pair.right});
    show::ds().gfx.blitRect = BlitRect{0, 0, kScreenWidth, kScreenHeight};
    blitRect();
    show::waitTicks(1);
}

void playSpritePath() {
    for (uint8_t step = 1; step <= assets::kSpritePathSteps; ++step) {
        pc::mark("sprite_step", step);
        clearFrameBuffer(kSpriteBackground);
        const assets::PathPoint at = show::ds().layout.spritePath[step - 1];
        showSpritePair(at.x, at.y, step);
    }
}

}  // namespace gfx
