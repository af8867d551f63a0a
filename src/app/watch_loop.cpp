#include "app/watch_loop.h"

#include <chrono>
#include <optional>

#include "app/folder_watch.h"
#include "folder_build.h"
#include "import_error.h"
#include "output/terminal_text.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;
// An editor's save is often several writes and a rename in quick succession: the build waits
// until the folder has been quiet this long.
constexpr auto kQuiet = std::chrono::milliseconds(150);

class Rebuilds {
  public:
    explicit Rebuilds(std::filesystem::path source) : source_(std::move(source)) {}

    // Whether a change has settled; once it has, `fired()` says so until the next build.
    bool due() {
        const auto now = Clock::now();
        if (watch_.changed()) {
            pending_ = true;
            last_ = now;
        }
        fired_ = fired_ || (pending_ && now - last_ >= kQuiet);
        return fired_;
    }
    bool fired() const { return fired_; }

    // Builds the folder as dialtone-pack does; the files it names are watched from before they
    // are read, so that a change during the build is not missed.
    std::optional<std::string> build(pack::ShowPack& out, std::ostream& err) {
        pending_ = fired_ = false;
        const auto manifestFile = packtool::manifestFileOf(source_);
        std::optional<packtool::Manifest> manifest;
        std::string problem;
        try {
            manifest = packtool::readManifest(manifestFile);
            files_ = packtool::manifestFiles(*manifest);
        } catch (const packtool::ImportError& e) {
            problem = e.what();
            if (files_.empty()) files_ = {manifestFile};  // else: the files it named last
        }
        watch_.watch(files_);
        if (!manifest) return problem;
        try {
            std::vector<std::string> warnings;
            out = packtool::buildPack(*manifest, warnings);
            packtool::printWarnings(warnings, err);
            return std::nullopt;
        } catch (const packtool::ImportError& e) {
            return std::string(e.what());
        }
    }

  private:
    std::filesystem::path source_;
    FolderWatch watch_;
    std::vector<std::filesystem::path> files_;
    bool pending_ = false;
    bool fired_ = false;
    Clock::time_point last_;
};

}  // namespace

frontends::ShowRunResult playWatching(const std::filesystem::path& source,
                                      frontends::RunOptions options, frontends::Viewer& viewer,
                                      std::ostream& err) {
    Rebuilds rebuilds(source);
    viewer.setInterruption([&rebuilds] { return rebuilds.due(); });
    options.afterRun = [&viewer](vpc::Machine& m) { viewer.holdAfterRun(m); };

    pack::ShowPack pack;
    frontends::ShowRunResult run;
    run.result.end = vpc::RunResult::End::poweredOff;
    std::optional<std::string> problem = rebuilds.build(pack, err);
    for (;;) {
        if (problem) {
            problem = output::printableMessage(*problem);  // names from the folder, escaped
            if (viewer.problemOnStderr()) err << "dialtone: --pack: " << *problem << "\n";
            viewer.showProblem(*problem);
            if (!viewer.idleUntilInterrupted()) return run;
            problem = rebuilds.build(pack, err);
            continue;
        }
        viewer.restart(options.startAt);
        run = frontends::runShowOnce(pack, options);
        if (!rebuilds.fired()) return run;  // closed, Ctrl+C, or a key after the show
        problem = rebuilds.build(pack, err);
    }
}

}  // namespace app
