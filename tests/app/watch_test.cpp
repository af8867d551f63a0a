// --watch: the file watch sees what an editor does to the files a manifest names and nothing
// else; under a virtual X server the window follows the folder's changes.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_run.h"
#include "app/folder_watch.h"
#include "support/scratch_dir.h"

namespace {

using namespace apptest;
namespace fs = std::filesystem;

class FolderWatchTest : public ScratchDir {};

TEST_F(FolderWatchTest, SeesWritesRenamesAndRemovalsOfItsFilesAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> act;
        bool seen;
    };
    auto writeTo = [](const char* name) {
        return [=](const fs::path& d) { std::ofstream(d / name) << "new bytes"; };
    };
    const Case cases[] = {
        {"nothing happens", [](const fs::path&) {}, false},
        {"a watched file written in place", writeTo("pic.png"), true},
        {"a watched file in a subfolder written", writeTo("sub/deep.png"), true},
        {"a new file renamed over a watched one",
         [](const fs::path& d) {
             std::ofstream(d / ".tmp") << "x";
             fs::rename(d / ".tmp", d / "pic.png");
         },
         true},
        {"a watched file removed", [](const fs::path& d) { fs::remove(d / "song.score"); }, true},
        {"another file of the folder written", writeTo("notes.txt"), false},
        {"a file of another name created", writeTo("pic.png.bak"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir_ / "show";
        fs::remove_all(d);
        fs::create_directories(d / "sub");
        for (const char* f : {"pic.png", "song.score", "sub/deep.png", "notes.txt"}) {
            std::ofstream(d / f) << "old";
        }
        app::FolderWatch watch;
        watch.watch({d / "pic.png", d / "song.score", d / "sub/deep.png"});
        EXPECT_FALSE(watch.changed());
        c.act(d);
        EXPECT_EQ(watch.changed(), c.seen);
        EXPECT_FALSE(watch.changed()) << "a change is told once";
    }
}

// Each change shows within 2 s; a build under the sanitizers builds and runs several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChangeSeconds = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kChangeSeconds = 6;
#else
constexpr int kChangeSeconds = 2;
#endif
#else
constexpr int kChangeSeconds = 2;
#endif

TEST(WatchProof, TheWindowFollowsABackdropReplacedBrokenAndRestored) {
    const int rc = run("bash " + quote(kSource / "tests/app/watch_proof.sh") + " " + kDialtone +
                       " " + quote(kSource) + " " + std::to_string(kChangeSeconds) + " 2>&1");
    if (rc == 77) GTEST_SKIP() << "a tool the proof needs is missing";
    EXPECT_EQ(rc, 0) << "watch_proof.sh failed; see its lines above";
}

}  // namespace
