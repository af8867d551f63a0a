#include "show/run_show.h"

#include "gfx/frame_buffer.h"
#include "gfx/palette.h"
#include "music/bank.h"
#include "music/song_loader.h"
#include "music/song_sequencer.h"
#include "pc/pc.h"
#include "program/data_segment.h"
#include "show/sequencer.h"
#include "show/tick.h"
#include "voice/voice.h"

namespace show {
namespace {

constexpr uint16_t kTextSegment = 0xB800;

constexpr pc::FarPtr kBiosTickCount{0x006C, 0x0040};
// Beyond the longest clip's length: a second.
constexpr uint16_t kSpeechWaitMarginTicks = 18;

// Ends when a key is waiting or no speech clip plays, or at the latest once the longest clip
// would have played out after all (with a margin): a card whose transfers stop half-way never
// reports the clip's end, and an unattended board must still get back to its batch file. The
// ticks are counted as the BIOS count changes, so its reset at midnight does not end the wait.
void waitForSpeechOrKey() {
    volatile uint16_t& voiceStatus = ds().voice.voiceStatus;
    const uint32_t limit = uint32_t(voice::longestClipTicks()) + kSpeechWaitMarginTicks;
    uint16_t lastTick = pc::peekw(kBiosTickCount);
    uint32_t ticks = 0;
    for (;;) {
        if (pc::biosKeyWaiting()) return;
        if (voiceStatus == 0) return;
        const uint16_t tick = pc::peekw(kBiosTickCount);
        if (tick != lastTick) {
            lastTick = tick;
            if (++ticks > limit) return;
        }
    }
}

}  // namespace

void runShow() {
    // Start-up. The data segment is addressed by the loader on the host.
    voice::initVoice();
    startupPause();
    gfx::detectCpu();
    pc::biosSetVideoMode(0x13);
    gfx::clearFrameBuffer(0);
    gfx::setPaletteBios();
    ds().tick.songRunning = 0;
    music::loadBankFile();
    music::parseBank();
    music::loadSong();
    music::startSong();
    installTickHook();
    gfx::clearFrameBuffer(0);
    ds().gfx.fadeStep = -2;
    ds().gfx.fadeLevel = 0;
    gfx::applyFade();

    // Main loop: the test comes after the flush.
    do {
        showPass();
        flushKeyboard();
    } while (ds().showState.showFinished != 1);

    // Shutdown.
    restoreTickHook();
    gfx::fadeOut();
    flushKeyboard();
    pc::biosSetVideoMode(0x03);
    waitForSpeechOrKey();
    flushKeyboard();
    voice::terminateVoice();
    music::rewindSong();
    music::rewindSong();
    showExitScreen();
    pc::biosSetCursor(0, 23, 0);
    pc::dosTerminate(0);
}

void showPass() {
    ShowProgress& progress = ds().progress;
    progress.passNumber = uint16_t(progress.passNumber + 1);
    pc::mark("pass", progress.passNumber);
    ds().tick.songRunning = 1;
    composeShowFrame();
    ds().gfx.blitRect = gfx::BlitRect{0, 0, 320, 200};
    gfx::blitRect();
    waitTicks(1);
}

void startupPause() {
    // A reading equal to the last one decides nothing new, so each loop asks again only once the
    // time has moved on: the same DOS calls as polling it call by call.
    // DOS's clock moves in steps of about 5.5 hundredths and can read exactly 50: the second loop
    // waits on through that reading too, for the hundredths to wrap at the next whole second,
    // so that the third ends a whole second after it and the pause lasts one to two seconds.
    pc::DosTime t = pc::dosGetTime();
    while (t.hundredths < 50) t = pc::dosPollTimeUntilChanged(t);
    while (t.hundredths >= 50) t = pc::dosPollTimeUntilChanged(t);
    const uint8_t seconds = t.seconds;
    do {
        t = pc::dosPollTimeUntilChanged(t);
    } while (t.seconds == seconds);
}

void flushKeyboard() {
    while (pc::biosKeyWaiting()) pc::biosReadKey();
}

void showExitScreen() {
    pc::copyWords(pc::FarPtr{0, kTextSegment}, dsPtr(ds().exitScreen), 2000);
}

}  // namespace show
