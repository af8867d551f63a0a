#include "install/version_text.h"

#include <dlfcn.h>

#include "install/data_files.h"
#include "install/install_layout.h"

namespace install {
namespace {

// The library the pack tool opens for a clip spoken from text.
constexpr const char* kSpeechLibrary = "libespeak-ng.so.1";

bool speechLibraryLoads() {
    void* library = ::dlopen(kSpeechLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!library) return false;
    ::dlclose(library);
    return true;
}

}  // namespace

std::vector<Part> partsOfThisCopy() {
    std::vector<Part> parts;
    parts.push_back({"media front ends (window, terminal, --render)",
                     bool(findProgram("dialtone-media")),
                     "dialtone-media is not beside dialtone: build it with scripts/build.sh "
                     "(it needs SDL2 and FFmpeg)"});
    parts.push_back({"web page (dialtone-pack web)", bool(findData("web", "index.html")),
                     "build it with scripts/build.sh where emscripten is installed, then "
                     "install again"});
    parts.push_back({"DOS executable (dialtone-pack exe)", DIALTONE_HAS_DOS != 0,
                     "this copy was configured with -DDIALTONE_DOS=OFF"});
    parts.push_back({"speech from text (a clip's say = \"...\")", speechLibraryLoads(),
                     std::string("install espeak-ng's library (") + kSpeechLibrary +
                         ", Debian's libespeak-ng1)"});
    return parts;
}

std::string versionText(std::string_view program, const std::vector<Part>& parts) {
    std::string text = std::string(program) + " " + DIALTONE_VERSION;
    if (!buildCommit().empty()) text += " (commit " + std::string(buildCommit()) + ")";
    text += "\nparts of this copy:";
    for (const Part& p : parts) {
        text += "\n  " + p.name + ": " + (p.present ? "yes" : "no; " + p.howToGet);
    }
    return text;
}

std::string versionText(std::string_view program) {
    return versionText(program, partsOfThisCopy());
}

}  // namespace install
