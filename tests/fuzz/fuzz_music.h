// What the music fuzz targets share: the default show's bank, and a failure that stops the fuzzer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "importers/music_import.h"

namespace fuzzmusic {

inline const std::vector<uint8_t>& defaultBank() {
    static const std::vector<uint8_t> bank = packtool::compileInstrumentList(
        DIALTONE_SOURCE_DIR "/assets-src/music/default.instruments");
    return bank;
}

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fuzzmusic
