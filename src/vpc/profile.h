// Machine profiles: what each operation of the show program costs on a given PC. Figures come
// from the CPUs' instruction timing tables and typical bus timings of the period; docs/profiles.md
// gives the sources and the derivations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vpc {

struct Profile {
    std::string name;
    std::string summary;
    uint64_t cpu_hz = 0;
    bool pushKeepsOldSp = true;  // the 80286 and later push SP's value from before the push
    // CPU work, in cycles.
    uint32_t loopTurn_cycles = 0;      // one turn of an empty counted loop (LOOP taken)
    uint32_t memoryAccess_cycles = 0;  // one byte/word load or store of the drawing code in RAM,
                                       // with its share of the surrounding loop's instructions
    uint32_t blockMove_cycles = 0;     // one element of REP MOVS/STOS in RAM
    uint32_t serviceCall_cycles = 0;   // an INT to a BIOS or DOS service and back, typical
    uint32_t interrupt_cycles = 0;     // hardware interrupt entry and IRET
    uint32_t farCall_cycles = 0;       // a far call and return
    // Bus work, in nanoseconds.
    uint32_t portAccess_ns = 0;  // one I/O cycle on the ISA bus
    uint32_t videoByte_ns = 0;   // one byte written to video memory
    uint32_t videoWord_ns = 0;   // one 16-bit word written to video memory
};

const std::vector<Profile>& profiles();
const Profile* findProfile(const std::string& name);
const Profile& defaultProfile();

}  // namespace vpc
