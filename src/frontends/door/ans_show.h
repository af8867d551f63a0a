// The whole show as one ANSI file for the boards that only display files: the show run in
// virtual time, each frame's changed cells written as the door would send them over a link of
// the given speed, and filler that changes nothing where the link would be idle, so that a
// viewer that shows the file at that speed shows each picture at its moment. It ends on the exit
// screen, the colours reset, with a SAUCE record (the show's title, author and group, 80 x 25,
// the speed in its comments).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "pack/show_pack.h"

namespace frontends::door {

struct AnsFileSettings {
    long baud = 115200;
    std::time_t date = 0;  // the SAUCE record's date
};

struct AnsFile {
    std::vector<uint8_t> bytes;  // the ANSI data, the end-of-file mark, comments, SAUCE
    double seconds = 0;          // the show's length at that speed
    uint64_t pictures = 0, skipped = 0;
};

// Returns nothing when the show does not end by itself, with `problem` saying so.
bool writeAnsShow(const pack::ShowPack& pack, const AnsFileSettings& settings, AnsFile& out,
                  std::string& problem);

// The 128-byte SAUCE record with its comment block before it, for `dataBytes` of ANSI data.
std::vector<uint8_t> sauceRecord(const pack::ShowPack& pack,
                                 const std::vector<std::string>& comments, uint32_t dataBytes,
                                 std::time_t date);

}  // namespace frontends::door
