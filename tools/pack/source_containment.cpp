/*
 * Refuses a source file that, once links are followed, lies outside the manifest's folder, by
 * resolving both paths and throwing ImportError. One process-wide flag switches the check off, so
 * it has to be set before the first source is checked.
 */
#include "source_containment.h"

#include <atomic>
#include <string>

#include "import_error.h"

namespace packtool {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> gOutsideAllowed{false};

// Compares path by path component, not as text: /shows/ab is not inside /shows/a, though its text
// begins the same way.
bool isInside(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        if (d->empty()) continue;  // a trailing separator
        if (f == file.end() || *f != *d) return false;
    }
    return true;
}

}  // namespace

void allowSourcesOutside(bool allowed) {
    gOutsideAllowed = allowed;
}

bool sourcesOutsideAllowed() {
    return gOutsideAllowed;
}

void checkInsideShowFolder(const fs::path& manifestFile, const fs::path& given,
                           const fs::path& file) {
    if (gOutsideAllowed) return;
    std::error_code ec;
    fs::path folder = manifestFile.parent_path();
    // A bare manifest.toml has an empty parent, which canonical would fail on, and the check would
    // then be skipped.
    if (folder.empty()) folder = ".";
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return;  // the manifest's own folder: its reading reports what is wrong
    const fs::path real = fs::canonical(file, ec);
    if (ec) return;  // missing or unreadable: the reader says so, naming it
    if (isInside(real, root)) return;
    throw ImportError(
        manifestFile.string(),
        "\"" + given.string() + "\" leads outside the show's folder, to " + real.string() +
            "; copy the file into the folder, or build the pack with dialtone-pack build "
            "--allow-outside");
}

}  // namespace packtool
