#include "app/pack_source.h"

#include "folder_build.h"
#include "frontends/pack_file_load.h"
#include "import_error.h"

namespace app {

bool isShowSource(const std::filesystem::path& path) {
    return packtool::isShowSource(path);
}

std::optional<std::string> loadPackSource(const std::filesystem::path& path, pack::ShowPack& out,
                                          std::ostream& warnings) {
    if (!packtool::isShowSource(path)) {
        std::vector<std::string> found;
        auto error = frontends::loadPackFile(path.string(), out, &found);
        if (!error) packtool::printWarnings(found, warnings);
        return error;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec) &&
        !std::filesystem::exists(path / "manifest.toml", ec)) {
        return path.string() +
               ": is a folder, and holds no manifest.toml; give a show pack file, or a show's "
               "folder (dialtone-pack unpack makes one)";
    }
    try {
        std::vector<std::string> found;
        pack::ShowPack built = packtool::buildFolder(path, found);
        packtool::printWarnings(found, warnings);
        out = std::move(built);
        return std::nullopt;
    } catch (const packtool::ImportError& e) {
        return e.what();
    }
}

}  // namespace app
