// What `--version` prints: the program, the version, the commit it was built from when known,
// and which optional parts this copy has, with how to get each one it lacks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace install {

// One optional part of this copy: what it is, and whether it is here (with how to get it when
// it is not).
struct Part {
    std::string name;
    bool present = false;
    std::string howToGet;
};

// The parts as this copy has them now: the media front ends (dialtone-media), the web page,
// the DOS executable (the real-mode program built in), and speech from text (espeak-ng).
std::vector<Part> partsOfThisCopy();

// The text for `program` ("dialtone", "dialtone-pack"): lines with no newline after the last
// (the command-line parser prints one).
std::string versionText(std::string_view program, const std::vector<Part>& parts);
std::string versionText(std::string_view program);

}  // namespace install
