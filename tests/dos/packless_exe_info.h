// The executable's description for a real-mode test program that carries no pack (no stored
// items, no asset blocks), from the symbols our linker script defines. Included once, by the
// program's main file.
#pragma once

#include "dos/exe_info.h"

extern "C" {
extern char dosStart[];
extern char dosImageEnd[];
extern char dosStackTop[];
extern char dosDataSegmentStart[];
}

namespace {

[[gnu::section(".exeinfo"), gnu::used]] const dos::ExeInfoOf<const void*> kExeInfo = {
    dos::kExeInfoMagic,  0, 0, dosStart, dosImageEnd, dosStackTop, nullptr, nullptr,
    dosDataSegmentStart,
};

}  // namespace
