#include "vpc/profile.h"

namespace vpc {

namespace {

Profile pc8088() {
    return {
        .name = "8088",
        .summary = "IBM PC/XT class 8088 at 4.77 MHz, 8-bit VGA card",
        .cpu_hz = 4772727,
        .pushKeepsOldSp = false,
        .loopTurn_cycles = 17,
        .memoryAccess_cycles = 20,
        .blockMove_cycles = 25,
        .serviceCall_cycles = 500,
        .interrupt_cycles = 100,
        .farCall_cycles = 60,
        .portAccess_ns = 1000,
        .videoByte_ns = 1000,
        .videoWord_ns = 2000,
    };
}

Profile sx16() {
    return {
        .name = "386sx-16",
        .summary = "386SX at 16 MHz, 8-bit ISA VGA card",
        .cpu_hz = 16000000,
        .pushKeepsOldSp = true,
        .loopTurn_cycles = 12,
        .memoryAccess_cycles = 7,
        .blockMove_cycles = 5,
        .serviceCall_cycles = 300,
        .interrupt_cycles = 60,
        .farCall_cycles = 35,
        .portAccess_ns = 1000,
        .videoByte_ns = 750,
        .videoWord_ns = 1500,
    };
}

Profile dx33() {
    return {
        .name = "386dx-33",
        .summary = "386DX at 33 MHz with cache, 16-bit ISA VGA card (the default)",
        .cpu_hz = 33000000,
        .pushKeepsOldSp = true,
        .loopTurn_cycles = 12,
        .memoryAccess_cycles = 5,
        .blockMove_cycles = 4,
        .serviceCall_cycles = 300,
        .interrupt_cycles = 60,
        .farCall_cycles = 35,
        .portAccess_ns = 1000,
        .videoByte_ns = 400,
        .videoWord_ns = 550,
    };
}

Profile dx266() {
    return {
        .name = "486dx2-66",
        .summary = "486DX2 at 66 MHz, VESA local bus VGA card",
        .cpu_hz = 66000000,
        .pushKeepsOldSp = true,
        .loopTurn_cycles = 7,
        .memoryAccess_cycles = 2,
        .blockMove_cycles = 3,
        .serviceCall_cycles = 200,
        .interrupt_cycles = 40,
        .farCall_cycles = 25,
        .portAccess_ns = 1000,
        .videoByte_ns = 60,
        .videoWord_ns = 60,
    };
}

Profile fast() {
    return {
        .name = "fast",
        .summary = "a machine on which drawing and transfers cost almost nothing",
        .cpu_hz = 4000000000,
        .pushKeepsOldSp = true,
        .loopTurn_cycles = 1,
        .memoryAccess_cycles = 1,
        .blockMove_cycles = 1,
        .serviceCall_cycles = 4000,  // a BIOS or DOS call still takes its microsecond
        .interrupt_cycles = 10,
        .farCall_cycles = 2,
        .portAccess_ns = 100,  // the I/O bus keeps its pace: polling a port is not free
        .videoByte_ns = 1,
        .videoWord_ns = 1,
    };
}

}  // namespace

// Cycle figures are the instruction timings of each CPU's programmer's reference (LOOP, MOV
// r/m, REP MOVS/STOS, INT/IRET, far CALL/RET) rounded up for wait states; bus figures are ISA
// bus cycles at 8 MHz (8-bit card: six bus clocks a byte; 16-bit card: three bus clocks plus the
// card's own wait states) and a 32-bit local bus card. docs/profiles.md has the derivations.
const std::vector<Profile>& profiles() {
    static const std::vector<Profile> kProfiles = {pc8088(), sx16(), dx33(), dx266(), fast()};
    return kProfiles;
}

const Profile* findProfile(const std::string& name) {
    for (const Profile& p : profiles()) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

const Profile& defaultProfile() {
    return *findProfile("386dx-33");
}

}  // namespace vpc
