// A show's sources come from its own folder: a file the manifest names by a path that leads out
// of it (../, an absolute path, a link that points elsewhere) would be pulled into a pack that is
// then shared. Such a file is refused, naming it, unless the user allowed it (build
// --allow-outside).
#pragma once

#include <filesystem>

namespace packtool {

// Whether sources outside the show's folder are read (off unless the user said so).
void allowSourcesOutside(bool allowed);
bool sourcesOutsideAllowed();

// Throws ImportError (naming the manifest, the file as given and where it leads) when `file`,
// with every link followed, is not inside the folder of `manifestFile`.
void checkInsideShowFolder(const std::filesystem::path& manifestFile,
                           const std::filesystem::path& given, const std::filesystem::path& file);

}  // namespace packtool
