#include "folder_build.h"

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

void printWarnings(const std::vector<std::string>& warnings, std::ostream& err) {
    constexpr size_t kShown = 20;
    for (size_t i = 0; i < warnings.size() && i < kShown; ++i) {
        err << "warning: " << output::printableMessage(warnings[i]) << "\n";
    }
    if (warnings.size() > kShown) {
        err << "warning: ... and " << warnings.size() - kShown << " more warnings like these\n";
    }
}

}  // namespace packtool
