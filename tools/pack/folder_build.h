// A show's source folder built in memory: what `dialtone-pack build` writes to a file and what
// `dialtone --pack DIR` plays, through the same checks with the same messages.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "manifest.h"
#include "pack/show_pack.h"
#include "pack_builder.h"

namespace packtool {

// DIR/manifest.toml for a folder; anything else is taken as the manifest file itself.
std::filesystem::path manifestFileOf(const std::filesystem::path& dirOrManifest);
// Whether `path` names a show's source folder or a manifest (.toml) rather than a pack file.
bool isShowSource(const std::filesystem::path& path);

// Reads the manifest and builds the pack; throws ImportError naming the file and the problem.
// `warnings` receives what was changed on the way.
pack::ShowPack buildFolder(const std::filesystem::path& dirOrManifest,
                           std::vector<std::string>& warnings,
                           const Importers& importers = Importers::standard());

// Every file the manifest names, resolved against its folder, the manifest itself first.
std::vector<std::filesystem::path> manifestFiles(const Manifest& manifest);

// The warnings as the tool prints them, grouped by kind, each group headed by its count (a lone
// warning is just its line): every
// warning about the song and the bank, the clips and the screen; the first 5 of each other kind
// (a wrong palette can make every picture warn), then how many more.
void printWarnings(const std::vector<std::string>& warnings, std::ostream& err);

}  // namespace packtool
