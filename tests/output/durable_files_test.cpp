// A file said to be written survives a power cut: its bytes are synced before the rename that
// puts it in place, and its folder after the rename (seen in the system calls, by strace). And a
// killed run's temporary files and folders, which nobody holds any more, are removed at the next
// write of the same target, while those a running writer holds, and every other name, stay.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "output/output_file.h"
#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class DurableFiles : public ScratchDir {};

struct Leftover {
    const char* name;  // in the scratch folder
    bool folder;
    bool held;     // a writer still holds it (its lock taken)
    bool removed;  // at the next write of out.pack or of the folder out/
};

TEST_F(DurableFiles, LeftOverTemporariesOfTheTargetAreRemovedAndNothingElse) {
    const std::vector<Leftover> rows = {
        {".out.tmp-AbC123.pack", false, false, true},
        {".out.tmp-zzzzzz.pack", false, true, false},     // a run still writing it
        {".out.tmp-AbC12.pack", false, false, false},     // not six characters
        {".other.tmp-AbC123.pack", false, false, false},  // another target's
        {".out.tmp-AbC123.wav", false, false, false},     // another target's
        {"out.tmp-AbC123.pack", false, false, false},     // not hidden: the user's
        {".out.tmp-Q1w2E3", true, false, true},           // the folder out/'s
        {".out.tmp-Q1w2E3-old", true, false, true},       // its old copy, set aside
        {".out.tmp-HeLd00", true, true, false},           // a folder still being made
    };
    std::vector<int> holders;
    for (const Leftover& r : rows) {
        const fs::path p = dir_ / r.name;
        if (r.folder) {
            fs::create_directories(p / "inside");
            std::ofstream(p / "inside" / "frame.png") << "x";
        } else {
            std::ofstream(p) << "half a file";
        }
        if (r.held) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            holders.push_back(fd);
        }
    }
    // A link named as a left-over one: neither it nor what it names is touched.
    std::ofstream(dir_ / "keep.txt") << "keep";
    fs::create_symlink("keep.txt", dir_ / ".out.tmp-L1nk00.pack");

    // The next writes of the two targets, as a user makes them.
    ASSERT_EQ(testing_support::runCommand(testing_support::kPackTool + " build " +
                                          testing_support::kFixture.string() + " -o " +
                                          (dir_ / "out.pack").string() + " >/dev/null 2>&1")
                  .status,
              0);
    ASSERT_EQ(testing_support::runCommand(testing_support::kDialtone +
                                          " --headless --clock 12:00:00.00 --time-limit 0.2 "
                                          "--frames " +
                                          (dir_ / "out").string() + " >/dev/null 2>&1")
                  .status,
              0);
    for (const Leftover& r : rows) {
        EXPECT_EQ(fs::exists(fs::symlink_status(dir_ / r.name)), !r.removed) << r.name;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / ".out.tmp-L1nk00.pack"));
    EXPECT_EQ(testing_support::slurp(dir_ / "keep.txt"), "keep");
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out.pack"));
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / "frames.txt"));
    for (int fd : holders) ::close(fd);
}

// A file being written is held: a second writer of the same target, started meanwhile, leaves
// it alone, and both end whole.
TEST_F(DurableFiles, TwoWritersOfOneTargetLeaveEachOtherAlone) {
    output::OutputFile first(dir_ / "out.pack");
    first.write("first");
    output::writeWholeFile(dir_ / "out.pack", "second");
    first.commit();
    EXPECT_EQ(testing_support::slurp(dir_ / "out.pack"), "first");
    size_t names = 0;
    for (const auto& e : fs::directory_iterator(dir_)) names += e.exists() ? 1 : 0;
    EXPECT_EQ(names, 1u) << "a temporary file was left";
}

// The order of the system calls, as strace shows them, for a file and for a folder: the file's
// fsync, then its rename into place, then the fsync of the folder that holds it.
TEST_F(DurableFiles, StraceShowsSyncThenRenameThenFolderSync) {
    if (testing_support::runCommand("strace -V >/dev/null 2>&1").status != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    struct Row {
        const char* name;
        std::string command;
        std::string target;
    };
    const std::vector<Row> rows = {
        {"pack",
         testing_support::kPackTool + " build " + testing_support::kFixture.string() + " -o " +
             (dir_ / "out.pack").string(),
         (dir_ / "out.pack").string()},
        {"frames",
         testing_support::kDialtone + " --headless --clock 12:00:00.00 --time-limit 0.5 --frames " +
             (dir_ / "frames").string(),
         (dir_ / "frames").string()},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path log = dir_ / "strace.log";
        const auto run = testing_support::runCommand(
            // (LeakSanitizer cannot run under a tracer: a sanitized program would abort at exit.)
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -y "
            "-e trace=fsync,fdatasync,rename,renameat,renameat2 -o " +
            log.string() + " " + r.command + " >/dev/null 2>&1");
        ASSERT_EQ(run.status, 0);
        const std::string calls = testing_support::slurp(log);
        // The temporary's name: ".out.tmp-XXXXXX.pack" beside the target.
        const std::string folder = fs::path(r.target).parent_path().string();
        const std::string stem = fs::path(r.target).stem().string();
        const std::regex renamed("rename[a-z0-9]*\\([^\\n]*\"(" + folder + "/\\." + stem +
                                 "\\.tmp-[A-Za-z0-9]{6}[^\"]*)\",[^\\n]*\"" + r.target + "\"");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(calls, m, renamed)) << calls;
        const size_t renameAt = size_t(m.position(0));
        const std::string temporary = m[1];
        const size_t fileSync = calls.find("fsync(", 0);
        const size_t tempSync = calls.find("<" + temporary + ">) = 0");
        const size_t folderSync = calls.find("<" + folder + ">) = 0", renameAt);
        ASSERT_NE(fileSync, std::string::npos) << calls;
        EXPECT_NE(tempSync, std::string::npos) << "the file was not synced:\n" << calls;
        EXPECT_LT(tempSync, renameAt) << calls;
        EXPECT_NE(folderSync, std::string::npos) << "the folder was not synced after:\n" << calls;
    }
}

}  // namespace
