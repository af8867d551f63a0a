// The outputs a run was asked for, checked together before any of them is made: each target can
// be written (or, for a folder, made), and no two name the same file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct OutputRequest {
    const char* option;  // "--wav"
    std::string path;    // empty: not asked for
    bool folder = false;
};

// Notes the bank file the program will read from the DOS folder `dosDirectory` (standard.bnk,
// in any case, as DOS finds it) as an input of the run, so that no output replaces it.
void noteBankFileInput(const std::string& dosDirectory);

// The message ("--wav: PATH: reason") when one of them cannot be written.
std::optional<std::string> checkOutputs(const std::vector<OutputRequest>& requests);

}  // namespace app
