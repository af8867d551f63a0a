// pc.h on a real PC in real mode. The program is one near group (code, data, stacks in one
// segment, CS = DS = ES = SS) compiled as 32-bit code with operand-size prefixes; every near
// pointer is an offset below 64 KiB. Far memory goes through FS, or DS/ES inside a string move,
// always restored before the block ends.
#include "pc/pc.h"

namespace {

// Placed by the linker script: the first paragraph of the program's data segment.
extern "C" char dosDataSegmentStart[];

extern "C" void dosInterruptStub0();
extern "C" void dosInterruptStub1();

uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint32_t near(const void* p) {
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// A word at offset 0xFFFF would pass the segment's end (the 386 faults there in real mode):
// moves that reach it go byte by byte, each byte's offset wrapping on its own.
bool wordsPassSegmentEnd(uint16_t offset, uint16_t words) {
    return uint32_t(offset) + uint32_t(words) * 2 > 0x10000;
}

}  // namespace

// The compiled handler of each interrupt entry; filled by handlerAddress.
extern "C" {
pc::InterruptHandler dosHandlerSlot[2] = {nullptr, nullptr};
}

namespace pc {

uint8_t peekb(FarPtr p) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(p.segment), "r"(uint32_t(p.offset))
                 : "memory");
    return value;
}

void pokeb(FarPtr p, uint8_t value) {
    asm volatile("movw %w0, %%fs\n\tmovb %2, %%fs:(%1)"
                 :
                 : "r"(p.segment), "r"(uint32_t(p.offset)), "q"(value)
                 : "memory");
}

uint16_t peekw(FarPtr p) {
    if (p.offset == 0xFFFF) return uint16_t(peekb(p) | peekb(p + 1) << 8);
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(p.segment), "r"(uint32_t(p.offset))
                 : "memory");
    return value;
}

void pokew(FarPtr p, uint16_t value) {
    if (p.offset == 0xFFFF) {
        pokeb(p, uint8_t(value));
        pokeb(p + 1, uint8_t(value >> 8));
        return;
    }
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
                 :
                 : "r"(p.segment), "r"(uint32_t(p.offset)), "r"(value)
                 : "memory");
}

// The string moves use 16-bit SI, DI and CX: offsets wrap inside their segments as they do for
// rep movsb on any x86 in real mode.
void copyBytes(FarPtr dst, FarPtr src, uint16_t count) {
    uint32_t si = src.offset, di = dst.offset, cx = count;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\t"
        "rep movsb\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(src.segment), "r"(dst.segment)
        : "memory");
}

// Words move in pairs, as 32-bit moves (half as many turns of the string move as word moves
// would take), and an odd last word on its own.
void copyWords(FarPtr dst, FarPtr src, uint16_t words) {
    if (wordsPassSegmentEnd(src.offset, words) || wordsPassSegmentEnd(dst.offset, words)) {
        for (uint16_t i = 0; i < words; ++i) {
            pokew(dst, peekw(src));
            dst = dst + 2;
            src = src + 2;
        }
        return;
    }
    uint32_t si = src.offset, di = dst.offset, cx = words >> 1;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %w3, %%ds\n\tmovw %w4, %%es\n\t"
        "rep movsl\n\ttestb $1, %b5\n\tjz 1f\n\tmovsw\n1:\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(src.segment), "r"(dst.segment), "q"(words)
        : "memory", "cc");
}

void fillBytes(FarPtr dst, uint8_t value, uint16_t count) {
    uint32_t di = dst.offset, cx = count;
    asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosb\n\tpopw %%es"
                 : "+D"(di), "+c"(cx)
                 : "r"(dst.segment), "a"(value)
                 : "memory");
}

void fillWords(FarPtr dst, uint16_t value, uint16_t words) {
    if (wordsPassSegmentEnd(dst.offset, words)) {
        for (uint16_t i = 0; i < words; ++i) {
            pokew(dst, value);
            dst = dst + 2;
        }
        return;
    }
    uint32_t di = dst.offset, cx = words >> 1;
    asm volatile(
        "pushw %%es\n\tmovw %w2, %%es\n\trep stosl\n\ttestb $1, %b4\n\tjz 1f\n\t"
        "stosw\n1:\tpopw %%es"
        : "+D"(di), "+c"(cx)
        : "r"(dst.segment), "a"(uint32_t(value) << 16 | value), "q"(words)
        : "memory", "cc");
}

uint16_t dataSegment() {
    return uint16_t(codeSegment() + (near(dosDataSegmentStart) >> 4));
}

void* programData() {
    return dosDataSegmentStart;
}

// ---------------------------------------------------------------------------------------------

void portOut(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "d"(port));
}

uint8_t portIn(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "d"(port));
    return value;
}

uint8_t pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected) {
    uint8_t value;
    do {
        value = portIn(port);
    } while ((value & mask) == expected);
    return value;
}

void portOutBlock(uint16_t port, FarPtr src, uint16_t count) {
    uint32_t si = src.offset, cx = count;
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\trep outsb\n\tpopw %%ds"
                 : "+S"(si), "+c"(cx)
                 : "r"(src.segment), "d"(port)
                 : "memory");
}

// ---------------------------------------------------------------------------------------------

void interruptsOff() {
    asm volatile("cli" ::: "memory");
}

void interruptsOn() {
    asm volatile("sti" ::: "memory");
}

FarProc handlerAddress(InterruptHandler handler) {
    static void (*const kStubs[2])() = {dosInterruptStub0, dosInterruptStub1};
    for (int slot = 0; slot < 2; ++slot) {
        if (dosHandlerSlot[slot] == nullptr) dosHandlerSlot[slot] = handler;
        if (dosHandlerSlot[slot] == handler) {
            return FarProc{uint16_t(near(reinterpret_cast<const void*>(kStubs[slot]))),
                           codeSegment()};
        }
    }
    // The program has two handlers, the tick's and the speech driver's; a third is a
    // programming error that must not reach an interrupt vector.
    dosTerminate(0xFF);
}

FarProc dosGetVector(uint8_t vector) {
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w0\n\tpopw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(uint16_t(0x3500 | vector))
                 : "memory", "cc");
    return FarProc{offset, segment};
}

void dosSetVector(uint8_t vector, FarProc proc) {
    asm volatile("pushw %%ds\n\tmovw %w0, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "r"(proc.segment), "d"(proc.offset), "a"(uint16_t(0x2500 | vector))
                 : "memory", "cc");
}

void endOfInterrupt() {
    portOut(0x20, 0x20);
}

// ---------------------------------------------------------------------------------------------

void biosSetVideoMode(uint8_t mode) {
    uint32_t ax = mode;
    asm volatile("int $0x10" : "+a"(ax) : : "memory", "cc", "ebx", "ecx", "edx", "esi", "edi");
}

void biosSetCursor(uint8_t page, uint8_t row, uint8_t column) {
    uint32_t ax = 0x0200;
    asm volatile("int $0x10"
                 : "+a"(ax)
                 : "b"(uint32_t(page) << 8), "d"(uint32_t(row) << 8 | column)
                 : "memory", "cc", "ecx", "esi", "edi");
}

void biosSetDacBlock(uint16_t first, uint16_t count, FarPtr table) {
    uint32_t ax = 0x1012;
    asm volatile("pushw %%es\n\tmovw %%si, %%es\n\tint $0x10\n\tpopw %%es"
                 : "+a"(ax)
                 : "S"(uint32_t(table.segment)), "b"(uint32_t(first)), "c"(uint32_t(count)),
                   "d"(uint32_t(table.offset))
                 : "memory", "cc", "edi");
}

bool biosKeyWaiting() {
    uint32_t ax = 0x0100;
    uint8_t waiting;
    asm volatile("int $0x16\n\tsetnz %1" : "+a"(ax), "=q"(waiting) : : "memory", "cc");
    return waiting != 0;
}

uint16_t biosReadKey() {
    uint32_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return uint16_t(ax);
}

// ---------------------------------------------------------------------------------------------

DosTime dosGetTime() {
    uint32_t ax = 0x2C00, cx, dx;
    asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory", "cc");
    return DosTime{uint8_t(cx >> 8), uint8_t(cx), uint8_t(dx >> 8), uint8_t(dx)};
}

DosTime dosPollTimeUntilChanged(DosTime last) {
    DosTime t;
    do {
        t = dosGetTime();
    } while (t == last);
    return t;
}

int dosOpen(const char* name, uint8_t access) {
    uint32_t ax = 0x3D00 | access;
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %1"
                 : "+a"(ax), "=q"(failed)
                 : "d"(near(name))
                 : "memory", "cc");
    return failed ? -1 : int(uint16_t(ax));
}

uint32_t dosSeek(int handle, uint8_t method, int32_t distance) {
    uint32_t ax = 0x4200 | method;
    uint32_t dx = uint16_t(distance);
    uint8_t failed;
    asm volatile("int $0x21\n\tsetc %2"
                 : "+a"(ax), "+d"(dx), "=q"(failed)
                 : "b"(uint32_t(uint16_t(handle))), "c"(uint32_t(uint32_t(distance) >> 16))
                 : "memory", "cc");
    if (failed) return 0;
    return uint32_t(uint16_t(dx)) << 16 | uint16_t(ax);
}

uint16_t dosRead(int handle, FarPtr buffer, uint16_t count) {
    uint32_t ax = 0x3F00;
    uint8_t failed;
    asm volatile("pushw %%ds\n\tmovw %w2, %%ds\n\tint $0x21\n\tpopw %%ds\n\tsetc %1"
                 : "+a"(ax), "=q"(failed)
                 : "r"(buffer.segment), "b"(uint32_t(uint16_t(handle))), "c"(uint32_t(count)),
                   "d"(uint32_t(buffer.offset))
                 : "memory", "cc");
    return failed ? 0 : uint16_t(ax);
}

void dosClose(int handle) {
    uint32_t ax = 0x3E00;
    asm volatile("int $0x21" : "+a"(ax) : "b"(uint32_t(uint16_t(handle))) : "memory", "cc");
}

void dosTerminate(uint8_t returnCode) {
    asm volatile("int $0x21" : : "a"(uint32_t(0x4C00 | returnCode)) : "memory");
    __builtin_unreachable();
}

// ---------------------------------------------------------------------------------------------

void busyLoop(uint32_t iterations) {
    asm volatile("jecxz 2f\n1:\taddr32 loop 1b\n2:" : "+c"(iterations) : : "cc");
}

void spin() {}

uint16_t callDriver(uint16_t function, uint16_t value, FarPtr pointer) {
    // The driver's entry is offset 0 of the code segment; it returns with retf.
    const uint16_t entry[2] = {0, codeSegment()};
    uint32_t ax = value;
    asm volatile("pushw %%es\n\tmovw %w1, %%es\n\tlcallw *%2\n\tpopw %%es"
                 : "+a"(ax)
                 : "r"(pointer.segment), "m"(entry), "b"(uint32_t(function)),
                   "D"(uint32_t(pointer.offset))
                 : "memory", "cc");
    return uint16_t(ax);
}

void mark(const char*, int32_t) {}

}  // namespace pc
