#include "output/input_registry.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

namespace output {
namespace {

namespace fs = std::filesystem;

struct Inputs {
    std::mutex lock;
    int runs = 0;  // InputsOfThisRun alive
    std::map<std::pair<dev_t, ino_t>, fs::path> byFile;
};

Inputs& inputs() {
    static Inputs all;
    return all;
}

std::string refusal(const fs::path& target, const fs::path& input) {
    return target.string() + ": is the same file as the input " + input.string() +
           "; give the output a name of its own; nothing was written";
}

}  // namespace

InputsOfThisRun::InputsOfThisRun() {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    ++all.runs;
}

InputsOfThisRun::~InputsOfThisRun() {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    if (--all.runs == 0) all.byFile.clear();
}

void noteInput(const fs::path& path, dev_t device, ino_t inode) {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    if (all.runs > 0) all.byFile.emplace(std::pair{device, inode}, path);
}

std::optional<fs::path> inputWith(dev_t device, ino_t inode) {
    Inputs& all = inputs();
    std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.byFile.find({device, inode});
    if (found == all.byFile.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> sameAsAnInput(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (auto input = inputWith(st.st_dev, st.st_ino)) return refusal(target, *input);
    return std::nullopt;
}

std::optional<std::string> holdsAnInput(const fs::path& folder) {
    {
        Inputs& all = inputs();
        std::lock_guard<std::mutex> hold(all.lock);
        if (all.byFile.empty()) return std::nullopt;
    }
    std::error_code ec;
    // Links are not followed: removing the folder removes a link, not the file it names.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (auto input = inputWith(st.st_dev, st.st_ino)) {
            return folder.string() + ": holds the input " + input->string() +
                   ", which replacing the folder would remove; nothing was written";
        }
    }
    return std::nullopt;
}

}  // namespace output
