// TESTAID.EXE, a helper the DOSBox tests run around the show:
//   TESTAID WAIT    waits about two seconds (the test sends DOSBox its capture key meanwhile),
//                   then empties the BIOS keyboard buffer; exit code 0
//   TESTAID CURSOR  waits about two seconds (the test takes its screenshot of the exit screen),
//                   then exits with the text cursor's row on page 0 as its exit code
//   TESTAID SCREEN  writes the 4,000 bytes of colour text memory to SCREEN.BIN; exit code 0,
//                   or 1 when DOS refused the file
//   TESTAID KEEP    stays resident holding 200 KiB, so that less memory is free after it
// It prints nothing and changes nothing on the screen.
#include "packless_exe_info.h"
#include "pc/pc.h"

extern "C" {
[[gnu::section(".dataseg")]] constinit uint16_t aidUnused = 0;
}

namespace {

constexpr pc::FarPtr kBiosTicks{0x6C, 0x40};

void waitTicks(uint16_t n) {
    const uint16_t start = pc::peekw(kBiosTicks);
    while (uint16_t(pc::peekw(kBiosTicks) - start) < n) pc::spin();
}

uint8_t cursorRow() {
    uint32_t ax = 0x0300, dx = 0;
    asm volatile("int $0x10" : "+a"(ax), "=d"(dx) : "b"(uint32_t(0)) : "ecx", "memory", "cc");
    return uint8_t(dx >> 8);
}

// DOS 3Ch create, 40h write from B800:0000, 3Eh close.
bool dumpScreen() {
    static const char kName[] = "SCREEN.BIN";
    uint32_t ax = 0x3C00;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=q"(failed)
                 : "c"(uint32_t(0)), "d"(uint32_t(reinterpret_cast<uintptr_t>(kName)))
                 : "memory", "cc");
    if (failed) return false;
    const uint32_t handle = uint16_t(ax);
    ax = 0x4000;
    asm volatile(
        "pushw %%ds\n\tmovw $0xB800, %%si\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds\n\t"
        "setc %1"
        : "+a"(ax), "=q"(failed)
        : "b"(handle), "c"(uint32_t(4000)), "d"(uint32_t(0))
        : "esi", "memory", "cc");
    const bool written = !failed && uint16_t(ax) == 4000;
    pc::dosClose(int(handle));
    return written;
}

}  // namespace

extern "C" [[noreturn]] void dosMain(uint16_t psp) {
    // The command tail: its length at PSP:80h, the text from 81h; the first letter after the
    // blanks names the task.
    const uint8_t length = pc::peekb(pc::FarPtr{0x80, psp});
    uint8_t task = 0;
    for (uint8_t i = 0; i < length && !task; ++i) {
        const uint8_t c = pc::peekb(pc::FarPtr{uint16_t(0x81 + i), psp});
        if (c != ' ') task = uint8_t(c & 0xDF);
    }
    if (task == 'S') pc::dosTerminate(dumpScreen() ? 0 : 1);
    if (task == 'K') {
        // DOS 31h: terminate and stay resident with 12,800 paragraphs.
        asm volatile("int $0x21" : : "a"(uint32_t(0x3100)), "d"(uint32_t(12800)) : "memory");
        __builtin_unreachable();
    }
    waitTicks(36);
    if (task == 'W') {
        while (pc::biosKeyWaiting()) pc::biosReadKey();
        pc::dosTerminate(0);
    }
    if (task == 'C') pc::dosTerminate(cursorRow());
    pc::dosTerminate(0xFF);
}
