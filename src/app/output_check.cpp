#include "app/output_check.h"

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>

#include "frontends/png_frame_sink.h"
#include "output/input_registry.h"
#include "output/output_file.h"
#include "output/output_folder.h"

namespace app {

void noteBankFileInput(const std::string& dosDirectory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(dosDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        if (::strcasecmp(it->path().filename().c_str(), "standard.bnk") != 0) continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            output::noteInput(it->path(), st.st_dev, st.st_ino);
        }
    }
}

std::optional<std::string> checkOutputs(const std::vector<OutputRequest>& requests) {
    namespace fs = std::filesystem;
    for (size_t i = 0; i < requests.size(); ++i) {
        const OutputRequest& r = requests[i];
        if (r.path.empty()) continue;
        const auto problem =
            r.folder ? output::checkFolderTarget(r.path, frontends::PngFrameSink::folderRule())
                     : output::checkTarget(r.path);
        if (problem) return std::string(r.option) + ": " + *problem;
        // Two outputs into one file would each spoil the other (a device such as /dev/null
        // can take both).
        struct stat st {};
        if (::stat(r.path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) continue;
        std::error_code ec;
        const fs::path mine = fs::weakly_canonical(r.path, ec);
        for (size_t j = 0; j < i; ++j) {
            if (requests[j].path.empty()) continue;
            if (fs::weakly_canonical(requests[j].path, ec) == mine) {
                return std::string(r.option) + ": " + r.path + ": is also the file of " +
                       requests[j].option + "; give each output a file of its own";
            }
        }
    }
    return std::nullopt;
}

}  // namespace app
