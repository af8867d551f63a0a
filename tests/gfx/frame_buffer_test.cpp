// FrameBuffer, its fill and its transfer to video memory.
#include "gfx/frame_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "program/data_segment.h"
#include "support/program_harness.h"
#include "vpc/memory.h"

namespace {

using testing_support::ProgramHarness;

TEST(PixelOffset, WrapsModulo64K) {
    struct Case {
        int16_t x, y;
        uint16_t offset;
    };
    const Case cases[] = {{0, 0, 0},       {0, 199, 63680}, {319, 199, 63999}, {-1, 0, 65535},
                          {-33, 10, 3167}, {160, 5, 1760},  {-480, 0, 65056}};
    for (const Case& c : cases) {
        EXPECT_EQ(gfx::pixelOffset(c.x, c.y), c.offset) << c.x << "," << c.y;
    }
}

TEST(FrameBuffer, LiesOnTheParagraphAfterTheImageAndClearWritesNothingPastIt) {
    ProgramHarness h;
    h.pack.blocks[assets::blockFramesC].assign(4001, 0x11);  // the image ends off a paragraph
    h.run([&](vpc::Machine& m) {
        const uint32_t fb = uint32_t(show::ds().gfx.frameBufferSegment) * 16;
        EXPECT_EQ(fb, (m.program().imageEnd + 15) / 16 * 16);
        uint8_t* mem = m.memory().data();
        mem[fb - 1] = 0x11;  // the last byte of blockFramesC
        mem[fb + 64000] = 0x5A;
        gfx::clearFrameBuffer(0xF5);
        for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(mem[fb + i], 0xF5) << i;
        EXPECT_EQ(mem[fb - 1], 0x11);
        EXPECT_EQ(mem[fb + 64000], 0x5A);
    });
}

TEST(BlitRect, CopiesExactlyTheRectangle) {
    ProgramHarness h;
    h.run([&](vpc::Machine& m) {
        pc::biosSetVideoMode(0x13);
        const uint32_t fb = uint32_t(show::ds().gfx.frameBufferSegment) * 16;
        uint8_t* mem = m.memory().data();
        for (uint32_t i = 0; i < 64000; ++i) mem[fb + i] = uint8_t(i % 251 + 1);
        show::ds().gfx.blitRect = gfx::BlitRect{10, 5, 20, 3};
        gfx::blitRect();
        std::vector<int> changed;
        for (uint32_t i = 0; i < 65536; ++i) {
            if (mem[vpc::kGraphicsBase + i] != 0) {
                changed.push_back(int(i));
                EXPECT_EQ(mem[vpc::kGraphicsBase + i], mem[fb + i]);
            }
        }
        std::vector<int> expected;
        for (int row : {1610, 1930, 2250}) {
            for (int i = row; i < row + 20; ++i) expected.push_back(i);
        }
        EXPECT_EQ(changed, expected);

        std::vector<uint8_t> before(mem + fb, mem + fb + 64000);
        show::ds().gfx.blitRect = gfx::BlitRect{0, 0, 320, 200};
        gfx::blitRect();
        EXPECT_EQ(std::vector<uint8_t>(mem + fb, mem + fb + 64000), before);
        EXPECT_EQ(std::vector<uint8_t>(mem + vpc::kGraphicsBase, mem + vpc::kGraphicsBase + 64000),
                  before);
        EXPECT_EQ(mem[vpc::kGraphicsBase + 64000], 0);
    });
}

}  // namespace
