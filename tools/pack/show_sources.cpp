#include "show_sources.h"

#include <cctype>
#include <initializer_list>

#include "import_error.h"
#include "importers/read_bytes.h"
#include "input_limits.h"
#include "source_containment.h"

namespace packtool {
namespace {

// The kinds of file one place of the manifest takes, by extension, each with its size limit.
struct FileKind {
    const char* ext;
    uint64_t maxBytes;
    const char* kind;  // for the size message
};

constexpr FileKind kSongKinds[] = {{".rol", kMaxSongFileBytes, "a song file"},
                                   {".score", kMaxScoreFileBytes, "such a file"},
                                   {".mid", kMaxMidiFileBytes, "such a file"},
                                   {".midi", kMaxMidiFileBytes, "such a file"}};
constexpr FileKind kBankKinds[] = {{".bnk", kMaxBankFileBytes, "a bank file"},
                                   {".instruments", kMaxInstrumentListBytes, "such a file"},
                                   {".txt", kMaxInstrumentListBytes, "such a file"}};
constexpr FileKind kClipKinds[] = {{".wav", kMaxWavFileBytes, "such a file"},
                                   {".voc", kMaxVoiceFileBytes, "a voice file"}};
constexpr FileKind kScreenKinds[] = {{".ans", kMaxScreenFileBytes, "such a file"},
                                     {".bin", kMaxScreenFileBytes, "such a file"},
                                     {".txt", kMaxScreenFileBytes, "such a file"}};

template <size_t N>
SourceFile readKnown(const Manifest& m, const std::filesystem::path& given,
                     const FileKind (&kinds)[N], const char* refusal) {
    SourceFile file;
    file.path = m.resolve(given);
    checkInsideShowFolder(m.file, given, file.path);
    file.ext = lowerCase(file.path.extension().string());
    for (const FileKind& k : kinds) {
        if (file.ext == k.ext) {
            file.bytes = readBytes(file.path, k.maxBytes, k.kind);
            return file;
        }
    }
    throw ImportError(file.name(), refusal);
}

SourceFile readOne(const Manifest& m, const std::filesystem::path& given, uint64_t maxBytes,
                   const char* kind) {
    SourceFile file;
    file.path = m.resolve(given);
    checkInsideShowFolder(m.file, given, file.path);
    file.ext = lowerCase(file.path.extension().string());
    file.bytes = readBytes(file.path, maxBytes, kind);
    return file;
}

}  // namespace

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

ShowSources readSources(const Manifest& m) {
    ShowSources s;
    formats::forEachPictureSlot([&](const formats::SlotRef& ref) {
        s.pictures.push_back(
            readOne(m, slotSource(m, ref).file, kMaxPngFileBytes, "a PNG picture"));
    });
    if (!m.palette.empty()) {
        s.palette = readOne(m, m.palette, kMaxPaletteFileBytes, "a palette file");
    }
    for (int i = 0; i < assets::kVoiceClips; ++i) {
        if (m.clips[i].speech) continue;
        s.clips[i] = readKnown(m, m.clips[i].file, kClipKinds, "a clip is a .wav or .voc file");
    }
    s.bank = readKnown(m, m.bank, kBankKinds, "a bank is a .bnk or .instruments file");
    s.song = readKnown(m, m.song, kSongKinds, "a song is a .rol, .score or .mid file");
    s.screen = readKnown(m, m.screen, kScreenKinds, "an exit screen is a .ans, .bin or .txt file");
    return s;
}

}  // namespace packtool
