/*
 * Turns a parsed manifest into a checked show pack, with the format converters passed in as a
 * table of functions. The sources are read once and kept to the end, because the final check needs
 * the song's text and the file names for its messages. Data goes from sources to imported show to
 * assembled pack, and a failure at any stage leaves by exception. Warnings gather in one list
 * along the way, those of the import ahead of those of the check.
 */
#include "pack_builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <set>
#include <string_view>

#include "build_stages.h"
#include "import_error.h"
#include "importers/music_import.h"
#include "importers/music_sources.h"
#include "importers/sound_import.h"
#include "pack/bank_reader.h"
#include "pack/pack_check.h"
#include "show_sources.h"

namespace packtool {
namespace {

using namespace assets;

// The view does not own the bytes, so they must outlive every use of it.
std::string_view textOf(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The name is put in the bank's fixed-size, zero-padded form before comparing. One that is too
// long is cut to leave the last byte zero.
bool inBank(const pack::BankWalk& walk, const std::string& instrument) {
    std::array<uint8_t, pack::kInstrumentNameBytes> name{};
    std::memcpy(name.data(), instrument.data(),
                std::min<size_t>(instrument.size(), name.size() - 1));
    return std::any_of(walk.names.begin(), walk.names.end(), [&](const pack::BankNameEntry& e) {
        return pack::instrumentNamesMatch(name.data(), e.name.data());
    });
}

// A score's instruments that the bank lacks, told by the score's line rather than by an offset in
// the song compiled from it; the song check's own warnings about them are dropped.
std::vector<pack::PackProblem> scoreLinesFor(const ShowSources& s, const std::vector<uint8_t>& bank,
                                             std::vector<pack::PackProblem> songWarnings,
                                             std::vector<std::string>& warnings) {
    if (s.song.ext != ".score") return songWarnings;
    // These warnings are recognised by their wording, so this phrase must stay the same as in the
    // pack check's rule text.
    const auto missing = [](const pack::PackProblem& w) {
        return w.rule.find("is not in the pack's bank") != std::string::npos;
    };
    if (std::none_of(songWarnings.begin(), songWarnings.end(), missing)) return songWarnings;
    const pack::BankWalk walk = pack::walkBankNames(bank);
    std::set<std::string> told;
    for (const ScoreInstrumentUse& use :
         scoreInstrumentUsesText(textOf(s.song.bytes), s.song.name())) {
        std::string upper = use.name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (inBank(walk, use.name) || !told.insert(upper + "@" + std::to_string(use.line)).second)
            continue;
        warnings.push_back(s.song.name() + ": line " + std::to_string(use.line) +
                           ": instrument \"" + use.name + "\" is not in the bank " + s.bank.name() +
                           ": the voice keeps the instrument it had, unless a standard.bnk "
                           "beside the show holds it");
    }
    songWarnings.erase(std::remove_if(songWarnings.begin(), songWarnings.end(), missing),
                       songWarnings.end());
    return songWarnings;
}

// The last stage: the assembled pack checked once, by the checks the loader runs; what the song
// asks of the bank is told as warnings.
void checkAssembled(const Manifest& m, const ShowSources& s, const pack::ShowPack& pack,
                    std::vector<std::string>& warnings) {
    std::vector<pack::PackProblem> found;
    if (auto p = pack::checkPack(pack, &found)) {
        // A problem whose item starts with blockSong is blamed on the song file, with the bank
        // named beside it; other problems are blamed on the manifest.
        if (p->item.rfind("blockSong", 0) == 0) {
            throw ImportError(s.song.name(),
                              p->message() + " (with the bank " + s.bank.name() + ")");
        }
        if (!p->atOffset) throw ImportError(m.file.string(), p->rule);  // the memory
        throw ImportError(m.file.string(), "the pack fails its check: " + p->message());
    }
    // The score's own lines are added inside this call, so they come before the song warnings that
    // remain.
    for (const pack::PackProblem& w : scoreLinesFor(s, pack.blocks[blockBank], found, warnings)) {
        warnings.push_back(s.song.name() + ": " + w.message());
    }
}

}  // namespace

Importers Importers::standard() {
    Importers im;
    // The compilers of scores and instrument lists take text, so small wrappers turn the bytes
    // into a view; the other importers are assigned directly.
    im.score = [](Bytes b, const std::string& name) { return compileScoreText(textOf(b), name); };
    im.midi = convertMidi;
    im.instruments = [](Bytes b, const std::string& name) {
        return compileInstrumentListText(textOf(b), name);
    };
    im.wav = wavToVoc;
    im.speech = speakAsVoc;
    im.ansi = ansiToScreen;
    // The namespace is spelled out because a plain rawScreen would name the member of this struct;
    // the same holds for exportAnsi.
    im.rawScreen = packtool::rawScreen;
    im.plainText = plainTextScreen;
    im.exportAnsi = packtool::exportAnsi;
    return im;
}

pack::ShowPack buildPack(const Manifest& m, std::vector<std::string>& warnings,
                         const Importers& im) {
    const ShowSources sources = readSources(m);
    pack::ShowPack pack = assemblePack(m, importSources(m, sources, im, warnings));
    checkAssembled(m, sources, pack, warnings);
    return pack;
}

}  // namespace packtool
