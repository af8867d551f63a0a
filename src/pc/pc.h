// The machine interface: the only door from the show program (show/, gfx/, music/, voice/,
// drivers/) to the PC it runs on. Everything here is a port access, a far memory access, an
// interrupt-flag or vector operation, a BIOS or DOS service, or a fixed busy loop — nothing else.
//
// On the host these calls are served by the virtual PC (vpc/), which charges each one the time it
// takes on the selected machine profile and runs whatever falls due meanwhile (timer ticks,
// display frames, sound). A real-mode build maps the same calls to in/out, int 10h/16h/21h and
// segment-register accesses.
//
// Rules for callers: large data (asset blocks, the frame buffer, video memory) is reached only
// through FarPtr; offsets wrap at 64 KiB inside their segment, as in real mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---------------------------------------------------------------------------------------------
// Far memory

// A real-mode address: 16-bit offset inside a 16-bit segment (linear = segment * 16 + offset).
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
};

// Moving a far pointer stays inside its segment: the offset wraps at 64 KiB.
constexpr FarPtr operator+(FarPtr p, uint16_t delta) {
    return FarPtr{static_cast<uint16_t>(p.offset + delta), p.segment};
}
constexpr bool operator==(FarPtr a, FarPtr b) {
    return a.offset == b.offset && a.segment == b.segment;
}

uint8_t peekb(FarPtr p);
void pokeb(FarPtr p, uint8_t value);
uint16_t peekw(FarPtr p);  // little-endian, each byte's offset wraps on its own
void pokew(FarPtr p, uint16_t value);

// Block moves as rep movsb/movsw and rep stosb/stosw would do them: ascending, each side's offset
// wrapping inside its own segment.
void copyBytes(FarPtr dst, FarPtr src, uint16_t count);
void copyWords(FarPtr dst, FarPtr src, uint16_t words);
void fillBytes(FarPtr dst, uint8_t value, uint16_t count);
void fillWords(FarPtr dst, uint16_t value, uint16_t words);

// The program's own data segment (every variable of the program lives there). dataSegment() is
// the segment value to put in a FarPtr; programData() is the same memory as the program's near
// data, which the program addresses directly.
uint16_t dataSegment();
void* programData();

// ---------------------------------------------------------------------------------------------
// I/O ports

void portOut(uint16_t port, uint8_t value);
uint8_t portIn(uint16_t port);
// rep outsb: count bytes from src to one port, in order. The caller decides whether the CPU has
// the instruction; a byte loop of portOut gives the same bytes.
void portOutBlock(uint16_t port, FarPtr src, uint16_t count);
// Reads the port again and again while (value & mask) == expected and returns the first value
// that differs: exactly `do v = portIn(port); while ((v & mask) == expected); return v;`, each
// read an I/O cycle of its own (a wait for a status bit). It never gives up.
uint8_t pollPortWhile(uint16_t port, uint8_t mask, uint8_t expected);

// ---------------------------------------------------------------------------------------------
// Interrupts

// cli / sti. An interrupt that comes while the flag is clear is held by the interrupt controller
// and served as soon as it is set again.
void interruptsOff();
void interruptsOn();

// A routine of the program as the CPU sees it: a far code address (offset, segment).
struct FarProc {
    uint16_t offset = 0;
    uint16_t segment = 0;
};
constexpr bool operator==(FarProc a, FarProc b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// An interrupt handler of the program. It is entered with interrupts off (the CPU clears the flag
// on entry) and its return restores the interrupted code's flag.
using InterruptHandler = void (*)();
// The far address of one of the program's handlers, for dosSetVector.
FarProc handlerAddress(InterruptHandler handler);

FarProc dosGetVector(uint8_t vector);             // int 21h, AH=35h
void dosSetVector(uint8_t vector, FarProc proc);  // int 21h, AH=25h

// End of interrupt to the master interrupt controller (out 20h, 20h), for a hardware interrupt
// handler of the program's own (the speech driver's IRQ 7).
void endOfInterrupt();

// ---------------------------------------------------------------------------------------------
// BIOS

void biosSetVideoMode(uint8_t mode);                            // int 10h, AH=00h
void biosSetCursor(uint8_t page, uint8_t row, uint8_t column);  // int 10h, AH=02h
// int 10h, AX=1012h: count DAC registers from first, 3 bytes each (6-bit red, green, blue).
void biosSetDacBlock(uint16_t first, uint16_t count, FarPtr table);
bool biosKeyWaiting();   // int 16h, AH=01h: is a key waiting? (the key stays in the buffer)
uint16_t biosReadKey();  // int 16h, AH=00h: take the next key (scan code high, ASCII low)

// ---------------------------------------------------------------------------------------------
// DOS

struct DosTime {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t hundredths = 0;
};
constexpr bool operator==(DosTime a, DosTime b) {
    return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds &&
           a.hundredths == b.hundredths;
}
DosTime dosGetTime();  // int 21h, AH=2Ch
// Asks DOS for the time again and again while it reads `last` and returns the first reading
// that differs: exactly `do t = dosGetTime(); while (t == last); return t;`, each reading a DOS
// call of its own (a wait for the clock to move on).
DosTime dosPollTimeUntilChanged(DosTime last);

// int 21h, AH=3Dh: open an existing file in the current directory. access is the low bits of AL
// (0 read, 1 write, 2 read and write). Returns the handle, or -1 when DOS refuses (no such file,
// access denied). The name is a plain DOS file name in the program's near data.
int dosOpen(const char* name, uint8_t access);
// int 21h, AH=42h: method 0 from the start, 1 from the current position, 2 from the end.
uint32_t dosSeek(int handle, uint8_t method, int32_t distance);
// int 21h, AH=3Fh: returns the number of bytes read.
uint16_t dosRead(int handle, FarPtr buffer, uint16_t count);
void dosClose(int handle);                           // int 21h, AH=3Eh
[[noreturn]] void dosTerminate(uint8_t returnCode);  // int 21h, AH=4Ch

// ---------------------------------------------------------------------------------------------
// CPU and pacing

// `iterations` turns of an empty counted loop (mov cx, n / l: loop l).
void busyLoop(uint32_t iterations);
// One turn of a busy-wait on memory that only an interrupt can change.
void spin();
// push sp / pop ax / cmp ax, sp: true when the pushed value is the one SP had before the push
// (80286 and later).
bool pushKeepsOldSp();

// A far call into the speech driver at offset 0 of the program's code: BX = function, AX = value,
// ES:DI = pointer, as the driver's function needs. Returns AX.
uint16_t callDriver(uint16_t function, uint16_t value, FarPtr pointer);

// ---------------------------------------------------------------------------------------------
// Labels

// Lets the program label its own progress in the machine's trace (pass numbers, sequence steps).
// Costs no time; a real-mode build compiles it to nothing.
void mark(const char* name, int32_t value);

}  // namespace pc
