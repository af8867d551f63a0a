// A small real-mode program that checks, on a real PC or in DOSBox, the pieces the show's DOS
// build stands on: the start-up, far memory with its 64 KiB wrap, the string moves, the timer
// tick through an interrupt stub, the DOS and BIOS calls, the processor test, our block
// functions, 64-bit division and the two waits. Prints one line and exits with 0, or with the
// number of the first check that failed.
#include <cstring>

#include "packless_exe_info.h"
#include "pc/pc.h"

extern "C" {
[[gnu::section(".dataseg")]] constinit volatile uint16_t probeTicks = 0;
}

namespace {

// The BIOS tick count at 0040:006C.
constexpr pc::FarPtr kBiosTicks{0x6C, 0x40};

void countTick() {
    pc::interruptsOff();
    probeTicks = uint16_t(probeTicks + 1);
}

uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// DOS service 09h: a '$'-terminated line in the program's data.
void say(const char* text) {
    asm volatile("int $0x21"
                 :
                 : "a"(uint32_t(0x0900)), "d"(uint32_t(reinterpret_cast<uintptr_t>(text)))
                 : "memory", "cc");
}

[[noreturn]] void fail(uint8_t check) {
    char line[] = "probe: check 00 failed\r\n$";
    line[13] = char('0' + check / 10);
    line[14] = char('0' + check % 10);
    say(line);
    pc::dosTerminate(check);
}

// The hand-written row loop of the picture decoders (src/dos/rle_rows.asm).
extern "C" void dosDecodeRleRows(uint32_t src, uint32_t dst, uint32_t frameSegment, uint32_t width,
                                 uint32_t rows, uint32_t firstColumn, uint32_t endColumn);

// What that loop must do, byte by byte: each run's pixels that lie before the row's width and
// in [first, end) are set; a row ends at its width or after 512 runs.
void referenceRows(pc::FarPtr src, uint16_t dst, uint16_t segment, uint8_t width, uint16_t rows,
                   uint16_t first, uint16_t end) {
    for (uint16_t r = 0; r < rows; ++r, dst = uint16_t(dst + 320)) {
        uint16_t col = 0;
        for (uint16_t runs = 0; col < width && runs < 512; ++runs) {
            const uint8_t code = pc::peekb(src);
            const uint8_t count = pc::peekb(src + 1);
            src = src + 2;
            for (uint16_t i = 0; i < count && (code == 1 || code == 2); ++i) {
                const uint16_t c = uint16_t(col + i);
                const uint8_t v = pc::peekb(src + uint16_t(code == 1 ? i : 0));
                if (c < width && c >= first && c < end) pc::pokeb({uint16_t(dst + c), segment}, v);
            }
            if (code == 1) src = src + count;
            if (code == 2) src = src + 1;
            col = uint16_t(col + count);
        }
    }
}

// Rows of runs of every kind: literal, repeat, transparent, an unknown code, counts from 0 to
// 40, runs that pass the width; the last row never reaches its width. Returns the rows made.
uint16_t makePicture(pc::FarPtr at, uint8_t width) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    constexpr uint16_t kRows = 24;
    for (uint16_t r = 0; r + 1 < kRows; ++r) {
        for (uint16_t col = 0; col < width;) {
            const uint8_t code = uint8_t(next(10) < 4   ? 1
                                         : next(10) < 6 ? 2
                                         : next(4) == 0 ? 3
                                                        : 0);
            const uint8_t count = uint8_t(next(41));
            pc::pokeb(at, code);
            pc::pokeb(at + 1, count);
            at = at + 2;
            for (uint16_t i = 0; i < (code == 1 ? count : code == 2 ? 1 : 0); ++i) {
                pc::pokeb(at, uint8_t(next(256)));
                at = at + 1;
            }
            col = uint16_t(col + count);
        }
    }
    for (uint16_t i = 0; i < 600; ++i) {  // runs of nothing: the row ends after 512
        pc::pokeb(at, 2);
        pc::pokeb(at + 1, 0);
        pc::pokeb(at + 2, uint8_t(i));
        at = at + 3;
    }
    return kRows;
}

template <typename T>
T opaque(T v) {
    asm volatile("" : "+r"(v));
    return v;
}

}  // namespace

extern "C" [[noreturn]] void dosMain(uint16_t) {
    uint8_t check = 0;
    // 1: a 386 keeps the old SP on push sp.
    ++check;
    if (!pc::pushKeepsOldSp()) fail(check);

    // 2: far bytes and words at the memory beyond the program, the header's extra allocation.
    const uint16_t spare =
        uint16_t(codeSegment() + (reinterpret_cast<uintptr_t>(dosStackTop) + 15) / 16);
    ++check;
    pc::pokeb(pc::FarPtr{0x1234, spare}, 0x5A);
    pc::pokew(pc::FarPtr{0x2000, spare}, 0xBEEF);
    if (pc::peekb(pc::FarPtr{0x1234, spare}) != 0x5A ||
        pc::peekb(pc::FarPtr{0x2000, spare}) != 0xEF ||
        pc::peekw(pc::FarPtr{0x2000, spare}) != 0xBEEF) {
        fail(check);
    }
    // 3: a word at offset 0xFFFF wraps to offset 0 of the same segment.
    ++check;
    pc::pokew(pc::FarPtr{0xFFFF, spare}, 0x1234);
    if (pc::peekb(pc::FarPtr{0xFFFF, spare}) != 0x34 || pc::peekb(pc::FarPtr{0, spare}) != 0x12 ||
        pc::peekw(pc::FarPtr{0xFFFF, spare}) != 0x1234) {
        fail(check);
    }
    // 4: fills and copies wrap inside their segment.
    ++check;
    pc::pokeb(pc::FarPtr{0x0008, spare}, 0);
    pc::fillBytes(pc::FarPtr{0xFFF8, spare}, 0xA5, 16);
    pc::fillWords(pc::FarPtr{0x4000, spare}, 0x0102, 8);
    pc::copyWords(pc::FarPtr{0xFFFD, spare}, pc::FarPtr{0x4000, spare}, 4);
    if (pc::peekb(pc::FarPtr{0x0007, spare}) != 0xA5 || pc::peekb(pc::FarPtr{0x0008, spare}) != 0 ||
        pc::peekb(pc::FarPtr{0xFFFD, spare}) != 0x02 ||
        pc::peekb(pc::FarPtr{0x0004, spare}) != 0x01) {
        fail(check);
    }
    pc::copyBytes(pc::FarPtr{0x3000, spare}, pc::FarPtr{0xFFFE, spare}, 4);
    if (pc::peekw(pc::FarPtr{0x3000, spare}) != 0x0201 ||
        pc::peekw(pc::FarPtr{0x3002, spare}) != 0x0201) {
        fail(check);
    }
    // 5: the data segment's far address is the near data.
    ++check;
    pc::pokew(pc::FarPtr{0, pc::dataSegment()}, 0x4321);
    if (probeTicks != 0x4321 || static_cast<volatile uint16_t*>(pc::programData()) != &probeTicks) {
        fail(check);
    }
    probeTicks = 0;
    // 6: the block functions and 64-bit division.
    ++check;
    char a[12] = "dialtone-ok";
    char b[12];
    std::memset(b, 'x', sizeof b);
    std::memcpy(b, a, sizeof a);
    std::memmove(b + 1, b, 5);
    if (std::memcmp(b, "ddialt", 6) != 0) fail(check);
    const uint64_t n = opaque(uint64_t(0x123456789ABCDEF0ull));
    const uint64_t d = opaque(uint64_t(12345));
    if (n / d != 0x123456789ABCDEF0ull / 12345 || n % d != 0x123456789ABCDEF0ull % 12345)
        fail(check);
    const int64_t sn = opaque(int64_t(-7000000000ll));
    const int64_t sd = opaque(int64_t(3));
    if (sn / sd != -2333333333ll || sn % sd != -1) fail(check);
    // 7: DOS time of day reads sensibly; a busy loop of zero turns returns.
    ++check;
    const pc::DosTime t = pc::dosGetTime();
    if (t.hours > 23 || t.minutes > 59 || t.seconds > 59 || t.hundredths > 99) fail(check);
    pc::busyLoop(0);
    pc::busyLoop(100000);
    // 8: our interrupt 1Ch stub counts the BIOS ticks: 18 of them while the BIOS counts 18.
    ++check;
    const pc::FarProc old = pc::dosGetVector(0x1C);
    pc::dosSetVector(0x1C, pc::handlerAddress(countTick));
    const uint16_t start = pc::peekw(kBiosTicks);
    while (pc::peekw(kBiosTicks) == start) pc::spin();
    const uint16_t from = probeTicks;
    const uint16_t begin = pc::peekw(kBiosTicks);
    while (uint16_t(pc::peekw(kBiosTicks) - begin) < 18) pc::spin();
    const uint16_t counted = uint16_t(probeTicks - from);
    pc::dosSetVector(0x1C, old);
    if (!(pc::dosGetVector(0x1C) == old) || counted < 17 || counted > 19) fail(check);
    // 9: a file that is not there is refused.
    ++check;
    if (pc::dosOpen("NOSUCH.BNK", 0) != -1) fail(check);
    // 10: the waits: one for the retrace bit to come, then to go, each returning the status it
    // ended on, and one for the time of day to move on.
    ++check;
    const uint8_t inRetrace = pc::pollPortWhile(0x3DA, 0x08, 0x00);
    const uint8_t afterRetrace = pc::pollPortWhile(0x3DA, 0x08, 0x08);
    const pc::DosTime before = pc::dosGetTime();
    if (!(inRetrace & 0x08) || (afterRetrace & 0x08) ||
        pc::dosPollTimeUntilChanged(before) == before)
        fail(check);

    // 11: the decoders' row loop draws what a plain byte-by-byte decoder draws, unclipped and
    // clipped on either side, into a frame whose other bytes it leaves alone.
    ++check;
    {
        constexpr uint8_t kWidth = 77;
        const uint16_t picture = uint16_t(spare + 0x100);
        const uint16_t mine = uint16_t(spare + 0x400);
        const uint16_t theirs = uint16_t(spare + 0x800);
        constexpr uint16_t kFrameBytes = 8192;
        const uint16_t rows = makePicture(pc::FarPtr{0, picture}, kWidth);
        const uint16_t clips[][2] = {{0, kWidth}, {9, kWidth},  {0, 40},
                                     {30, 31},    {76, kWidth}, {0, 0}};
        for (const auto& clip : clips) {
            pc::fillWords(pc::FarPtr{0, mine}, 0x5AA5, kFrameBytes / 2);
            pc::fillWords(pc::FarPtr{0, theirs}, 0x5AA5, kFrameBytes / 2);
            dosDecodeRleRows(uint32_t(picture) << 16, 100, mine, kWidth, rows, clip[0], clip[1]);
            referenceRows(pc::FarPtr{0, picture}, 100, theirs, kWidth, rows, clip[0], clip[1]);
            for (uint16_t i = 0; i < kFrameBytes; ++i) {
                if (pc::peekb({i, mine}) != pc::peekb({i, theirs})) fail(check);
            }
        }
    }

    say("probe: all checks passed\r\n$");
    pc::dosTerminate(0);
}
