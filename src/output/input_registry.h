// The files this process has read as inputs, by device and inode, so that every writer can
// refuse to replace one of them: `dialtone-pack exe show.pack show.pack` must not put the
// executable where the pack was.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace output {

// The span of one run or command: the inputs read meanwhile are its inputs, forgotten at its
// end. Outside of one (a test that reads a file and then writes it on purpose) nothing is noted.
class InputsOfThisRun {
  public:
    InputsOfThisRun();
    ~InputsOfThisRun();
    InputsOfThisRun(const InputsOfThisRun&) = delete;
    InputsOfThisRun& operator=(const InputsOfThisRun&) = delete;
};

// Records `path` (opened, with this device and inode) as an input of the run under way.
void noteInput(const std::filesystem::path& path, dev_t device, ino_t inode);

// The name an input with this device and inode was read by, if any was.
std::optional<std::filesystem::path> inputWith(dev_t device, ino_t inode);

// The message when the file `target` stands for (following links) was read as an input:
// "TARGET: is the input FILE; ...", else nothing.
std::optional<std::string> sameAsAnInput(const std::filesystem::path& target);

// The same, for every file under the folder `folder` (which a folder output would remove).
std::optional<std::string> holdsAnInput(const std::filesystem::path& folder);

}  // namespace output
