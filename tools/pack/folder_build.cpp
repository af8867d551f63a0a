#include "folder_build.h"

#include <algorithm>
#include <iterator>

#include "output/terminal_text.h"

namespace packtool {

std::filesystem::path manifestFileOf(const std::filesystem::path& dirOrManifest) {
    std::error_code ec;
    return std::filesystem::is_directory(dirOrManifest, ec) ? dirOrManifest / "manifest.toml"
                                                            : dirOrManifest;
}

bool isShowSource(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) || path.extension() == ".toml";
}

pack::ShowPack buildFolder(const std::filesystem::path& dirOrManifest,
                           std::vector<std::string>& warnings, const Importers& importers) {
    const Manifest manifest = readManifest(manifestFileOf(dirOrManifest));
    return buildPack(manifest, warnings, importers);
}

std::vector<std::filesystem::path> manifestFiles(const Manifest& m) {
    std::vector<std::filesystem::path> files{m.file};
    auto add = [&](const std::filesystem::path& p) {
        if (!p.empty()) files.push_back(m.resolve(p));
    };
    add(m.palette);
    add(m.song);
    add(m.bank);
    add(m.screen);
    for (const ClipSource& c : m.clips) add(c.file);
    for (const PictureSource& p : m.backdrop) add(p.file);
    for (const PictureSource& p : m.talker) add(p.file);
    for (const WalkerSource& w : m.walker) add(w.picture.file);
    for (const SpriteSource& s : m.sprites) {
        add(s.left.file);
        add(s.right.file);
    }
    add(m.closingBase.file);
    for (const PictureSource& p : m.stripA) add(p.file);
    for (const PictureSource& p : m.stripB) add(p.file);
    for (const AnimSource& a : m.anim) {
        add(a.left.file);
        add(a.right.file);
    }
    return files;
}

namespace {

// The kinds of warning, in the order they are printed: what the song asks of the bank first,
// since a song whose instruments are missing plays almost silent.
struct WarningKind {
    const char* name;
    const char* marks[3];  // a warning of this kind holds one of these
    bool allShown;         // every one printed, however many
};
constexpr WarningKind kWarningKinds[] = {
    {"the song and the bank", {"instrument", "blockSong", "the bank"}, true},
    {"the clips and the exit screen", {"voiceClip", "exit screen", nullptr}, true},
    {"picture colours", {"mapped to the nearest entry", "text colours", nullptr}, false},
    {"transparent pixels", {"transparent", nullptr, nullptr}, false},
};
constexpr size_t kOtherKind = std::size(kWarningKinds);

size_t kindOf(const std::string& warning) {
    for (size_t k = 0; k < kOtherKind; ++k) {
        for (const char* mark : kWarningKinds[k].marks) {
            if (mark && warning.find(mark) != std::string::npos) return k;
        }
    }
    return kOtherKind;
}

}  // namespace

// A lone warning is its one line; more are headed by their kind and count.
void printWarnings(const std::vector<std::string>& warnings, std::ostream& err) {
    constexpr size_t kShownOfAKind = 5;
    std::vector<std::vector<const std::string*>> groups(kOtherKind + 1);
    for (const std::string& w : warnings) groups[kindOf(w)].push_back(&w);
    for (size_t k = 0; k <= kOtherKind; ++k) {
        const auto& group = groups[k];
        if (group.empty()) continue;
        const bool all = k < kOtherKind && kWarningKinds[k].allShown;
        const char* name = k < kOtherKind ? kWarningKinds[k].name : "other things";
        if (warnings.size() > 1) err << "warnings about " << name << ": " << group.size() << "\n";
        const size_t shown = all ? group.size() : std::min(group.size(), kShownOfAKind);
        for (size_t i = 0; i < shown; ++i) {
            err << "warning: " << output::printableMessage(*group[i]) << "\n";
        }
        if (shown < group.size()) {
            err << "warning: ... and " << group.size() - shown << " more about " << name << "\n";
        }
    }
}

}  // namespace packtool
