// --watch: a show's folder played in the window or the terminal, built again and played again
// from the start (or from --start-at) whenever a file its manifest names changes. A build that
// fails shows its message over the last picture and the watch goes on.
#pragma once

#include <filesystem>
#include <ostream>

#include "frontends/show_run.h"
#include "frontends/viewer.h"

namespace app {

// Plays until the window is closed, Ctrl+C, or a key ends the hold of the final screen; returns
// the last run (powered off when the last build failed). Messages and warnings go to `err`.
frontends::ShowRunResult playWatching(const std::filesystem::path& source,
                                      frontends::RunOptions options, frontends::Viewer& viewer,
                                      std::ostream& err);

}  // namespace app
