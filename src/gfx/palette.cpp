#include "gfx/palette.h"

#include "program/data_segment.h"

namespace gfx {

void detectCpu() {
    show::ds().gfx.cpuIs286OrLater = pc::pushKeepsOldSp() ? 1 : 0;
}

void setPaletteBios() {
    pc::biosSetDacBlock(0, 256, show::dsPtr(show::ds().masterPalette));
}

void setPalette(pc::FarPtr table, uint8_t first, uint8_t countMinusOne) {
    const uint16_t bytes = uint16_t((countMinusOne + 1) * 3);
    pc::interruptsOff();
    // Let a retrace in progress go by, then wait for the next one to begin.
    pc::pollPortWhile(kInputStatus, 0x08, 0x08);
    pc::pollPortWhile(kInputStatus, 0x08, 0x00);
    pc::portOut(kDacWriteIndex, first);
    if (show::ds().gfx.cpuIs286OrLater) {
        pc::portOutBlock(kDacData, table, bytes);
    } else {
        for (uint16_t i = 0; i < bytes; ++i) pc::portOut(kDacData, pc::peekb(table + i));
    }
    pc::interruptsOn();
}

void applyFade() {
    show::DataSegment& d = show::ds();
    d.gfx.fadeLevel = int8_t(d.gfx.fadeLevel + d.gfx.fadeStep);
    if (d.gfx.fadeLevel < 0) d.gfx.fadeLevel = 0;
    pc::copyBytes(show::dsPtr(d.gfx.workPalette), show::dsPtr(d.masterPalette), 768);
    for (int i = 0; i < 768; ++i) {
        const int v = d.gfx.workPalette[i] - d.gfx.fadeLevel;
        d.gfx.workPalette[i] = uint8_t(v < 0 ? 0 : v);
    }
    setPalette(show::dsPtr(d.gfx.workPalette), 0, 255);
}

void fadeOut() {
    show::DataSegment& d = show::ds();
    d.gfx.fadeLevel = 0;
    d.gfx.fadeStep = 2;
    while (!pc::biosKeyWaiting()) {
        applyFade();
        if (d.gfx.fadeLevel == 64) break;
        pc::busyLoop(fadeOutDelay);
    }
    d.gfx.fadeLevel = 64;
    applyFade();
}

}  // namespace gfx
