// Any text as a show's manifest.toml: it is refused with ImportError (naming the file) or read
// into a manifest whose own TOML reads back to the same manifest. No input may crash the parser
// or run it out of stack (a key of many parts, lists inside lists).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import_error.h"
#include "manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    packtool::Manifest manifest;
    try {
        manifest = packtool::parseManifest(text, "manifest.toml");
    } catch (const packtool::ImportError&) {
        return 0;
    }
    // What unpack writes from a manifest must read back as the same one.
    const std::string again = packtool::manifestText(manifest);
    packtool::Manifest reread;
    try {
        reread = packtool::parseManifest(again, "manifest.toml");
    } catch (const packtool::ImportError& e) {
        std::fprintf(stderr, "the manifest's own text is refused: %s\n%s\n", e.what(),
                     again.c_str());
        std::abort();
    }
    if (packtool::manifestText(reread) != again) {
        std::fprintf(stderr, "the manifest's own text reads back differently:\n%s\n",
                     again.c_str());
        std::abort();
    }
    return 0;
}
