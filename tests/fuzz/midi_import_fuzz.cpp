// Any MIDI file either is refused with ImportError or becomes a song that passes the song check
// with the default bank, without a warning: the converter writes only what the show plays as
// meant.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_music.h"
#include "import_error.h"
#include "importers/music_sources.h"
#include "pack/song_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> song;
    try {
        song = packtool::convertMidi(std::span<const uint8_t>(data, size), "fuzz.mid");
    } catch (const packtool::ImportError&) {
        return 0;
    }
    std::vector<pack::PackProblem> warnings;
    if (auto problem = pack::checkSong(song, fuzzmusic::defaultBank(), &warnings)) {
        std::fprintf(stderr, "%s\n", problem->message().c_str());
        fuzzmusic::broken("converted MIDI fails the song check");
    }
    if (!warnings.empty()) {
        std::fprintf(stderr, "%s\n", warnings[0].message().c_str());
        fuzzmusic::broken("converted MIDI draws a warning from the song check");
    }
    return 0;
}
