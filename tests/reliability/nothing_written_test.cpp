// A headless run writes nothing: no file in its DOS directory or its working directory is
// created, changed or deleted, and the one file it asks DOS for is standard.bnk. Whatever stands
// under that name (a directory, a FIFO, a link out of the directory, a file nobody may write, an
// empty file, a file of a gigabyte) the run ends normally.
#include <fcntl.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "program/data_segment.h"
#include "support/program_harness.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/trace.h"

namespace {

namespace fs = std::filesystem;

// What a listing notes of each entry: enough to see any write, without reading big files whole.
struct Entry {
    int type = 0;
    uintmax_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    unsigned mode = 0;
    std::string link;
    uint64_t hash = 0;  // FNV-1a of the content of regular files up to 1 MiB
    bool operator==(const Entry&) const = default;
};

uint64_t hashFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    uint64_t h = 0xcbf29ce484222325ull;
    char c;
    while (in.get(c)) h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    return h;
}

std::map<std::string, Entry> listing(const fs::path& dir) {
    std::map<std::string, Entry> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        Entry e;
        e.type = int(st.st_mode & S_IFMT);
        e.size = uintmax_t(st.st_size);
        e.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        e.ctime_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        e.mode = unsigned(st.st_mode & 07777);
        if (S_ISLNK(st.st_mode)) e.link = fs::read_symlink(it->path()).string();
        if (S_ISREG(st.st_mode) && st.st_size <= (1 << 20) && (st.st_mode & S_IRUSR)) {
            e.hash = hashFile(it->path());
        }
        out[fs::relative(it->path(), dir).string()] = e;
    }
    return out;
}

// What differs between two listings, one line an entry; empty when nothing does.
std::string differences(const std::map<std::string, Entry>& before,
                        const std::map<std::string, Entry>& after) {
    std::string out;
    for (const auto& [name, e] : before) {
        const auto it = after.find(name);
        if (it == after.end()) {
            out += name + ": deleted\n";
        } else if (!(it->second == e)) {
            out += name + ": changed (size " + std::to_string(e.size) + " -> " +
                   std::to_string(it->second.size) + ", mode " + std::to_string(e.mode) + " -> " +
                   std::to_string(it->second.mode) + ")\n";
        }
    }
    for (const auto& [name, e] : after) {
        if (!before.count(name)) out += name + ": created\n";
    }
    return out;
}

// Every change inotify reports in the watched directories, and every file opened there.
class Watch {
  public:
    Watch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~Watch() { ::close(fd_); }
    void add(const fs::path& dir) {
        const int wd = ::inotify_add_watch(fd_, dir.c_str(),
                                           IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                               IN_DELETE_SELF | IN_MOVE_SELF);
        ASSERT_GE(wd, 0) << dir;
        dirs_[wd] = dir.filename().string();
    }
    struct Seen {
        std::vector<std::string> opened;   // "dir/name", or "dir/" for the directory itself
        std::vector<std::string> changed;  // what else happened, as "dir/name: mask"
    };
    Seen drain() {
        Seen seen;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string where = dirs_[e->wd] + "/" + (e->len ? e->name : "");
                if (e->mask & IN_OPEN) seen.opened.push_back(where);
                if (e->mask & ~(IN_OPEN | IN_ISDIR | IN_IGNORED))
                    seen.changed.push_back(where + ": " + std::to_string(e->mask));
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return seen;
    }

  private:
    int fd_;
    std::map<int, std::string> dirs_;
};

class NothingWritten : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("dialtone-nothing-written-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* d : {"dos", "work", "outside"}) fs::create_directories(root_ / d);
        write(root_ / "dos" / "README.TXT", "read me", 0644);
        write(root_ / "dos" / "OTHER.BNK", "another bank", 0644);
        write(root_ / "outside" / "SECRET.BNK", "not for the program", 0644);
    }
    void TearDown() override {
        if (!fs::exists(root_)) return;
        for (auto& e : fs::recursive_directory_iterator(root_)) {
            if (!e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::remove_all(root_);
    }
    static void write(const fs::path& p, const std::string& text, unsigned mode) {
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, fs::perms(mode));
    }
    fs::path dos() const { return root_ / "dos"; }
    fs::path work() const { return root_ / "work"; }

    fs::path root_;
};

struct Outcome {
    frontends::ShowRunResult out;
    vpc::TraceLog trace;
};

// One headless run with the DOS directory `dir`, from inside the working directory `cwd`.
std::unique_ptr<Outcome> runIn(const fs::path& dir, const fs::path& cwd) {
    auto o = std::make_unique<Outcome>();
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    frontends::RunOptions options;
    options.dosDirectory = dir;
    options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.95"));
    options.trace = &o->trace;
    options.timeLimit = vpc::fromSeconds(600);
    o->out = frontends::runShowOnce(assets::defaultPack(), options);
    fs::current_path(before);
    return o;
}

void expectNormalEnd(const Outcome& o) {
    ASSERT_EQ(o.out.result.end, vpc::RunResult::End::exited);
    EXPECT_EQ(o.out.result.returnCode, 0);
    const auto& stored = assets::defaultPack().stored.exitScreen;
    EXPECT_TRUE(std::equal(o.out.textScreen.begin(), o.out.textScreen.end(), stored));
    EXPECT_EQ(o.out.cursorRow, 23);
    EXPECT_EQ(o.out.cursorColumn, 0);
}

bool isBankName(const std::string& name) {
    return ::strcasecmp(name.c_str(), "standard.bnk") == 0;
}

TEST_F(NothingWritten, AHeadlessRunChangesNoFileAndOpensOnlyTheBank) {
    write(dos() / "STANDARD.BNK", std::string(300, '\0'), 0644);
    const auto dosBefore = listing(dos());
    const auto workBefore = listing(work());
    Watch watch;
    watch.add(dos());
    watch.add(work());

    const auto o = runIn(dos(), work());
    expectNormalEnd(*o);

    const Watch::Seen seen = watch.drain();
    EXPECT_EQ(differences(dosBefore, listing(dos())), "");
    EXPECT_EQ(differences(workBefore, listing(work())), "");
    EXPECT_EQ(differences({}, listing(work())), "");
    for (const std::string& c : seen.changed) ADD_FAILURE() << "changed: " << c;
    for (const std::string& f : seen.opened) {
        EXPECT_TRUE(f == "dos/" || f == "dos/STANDARD.BNK") << "opened: " << f;
    }
    int opens = 0;
    for (const auto& e : o->trace.events()) {
        if (e.ev != "dos_open") continue;
        ++opens;
        EXPECT_TRUE(isBankName(e.str("name"))) << e.str("name");
        EXPECT_EQ(e.num("ok"), 1);
    }
    EXPECT_EQ(opens, 1);
}

TEST_F(NothingWritten, TheDialtoneCommandWritesNothingEither) {
    const fs::path exe = fs::path(DIALTONE_BINARY_DIR) / "src" / "app" / "dialtone";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    write(dos() / "standard.bnk", std::string(64, '\x01'), 0644);
    const auto dosBefore = listing(dos());
    const auto workBefore = listing(work());
    Watch watch;
    watch.add(dos());
    watch.add(work());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(work().c_str()) != 0) ::_exit(100);
        const std::string dir = dos().string();
        ::execl(exe.c_str(), "dialtone", "--headless", "--dir", dir.c_str(), "--clock",
                "12:00:00.95", static_cast<char*>(nullptr));
        ::_exit(101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const Watch::Seen seen = watch.drain();  // before the listings, which open files too
    EXPECT_EQ(differences(dosBefore, listing(dos())), "");
    EXPECT_EQ(differences(workBefore, listing(work())), "");
    for (const std::string& c : seen.changed) ADD_FAILURE() << "changed: " << c;
    for (const std::string& f : seen.opened) {
        EXPECT_TRUE(f == "dos/" || f == "dos/standard.bnk") << "opened: " << f;
    }
}

// What may stand under the bank's name, and whether DOS lets the program open it for reading
// and writing (the access the bank loader asks for).
struct BankCase {
    const char* what;
    std::function<void(const fs::path& dos, const fs::path& root)> make;
    bool opens;
};

const BankCase kBankCases[] = {
    {"missing", [](const fs::path&, const fs::path&) {}, false},
    {"a small file",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary) << std::string(100, 'b');
     },
     true},
    {"named in lower case",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "standard.bnk", std::ios::binary) << std::string(100, 'b');
     },
     true},
    {"empty",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary);
     },
     true},
    {"64 KiB and 28 bytes",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary) << std::string(65536 + 28, 'x');
     },
     true},
    {"a sparse gigabyte",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary);
         fs::resize_file(d / "STANDARD.BNK", uintmax_t{1} << 30);
     },
     true},
    {"a directory",
     [](const fs::path& d, const fs::path&) { fs::create_directory(d / "STANDARD.BNK"); }, false},
    {"a FIFO",
     [](const fs::path& d, const fs::path&) {
         ASSERT_EQ(::mkfifo((d / "STANDARD.BNK").c_str(), 0644), 0);
     },
     false},
    {"a link out of the directory",
     [](const fs::path& d, const fs::path& root) {
         fs::create_symlink(root / "outside" / "SECRET.BNK", d / "STANDARD.BNK");
     },
     false},
    {"a link to a file beside it",
     [](const fs::path& d, const fs::path&) {
         fs::create_symlink("OTHER.BNK", d / "STANDARD.BNK");
     },
     false},
    // No write permission for anyone: read-only to DOS, so the read-write open fails, for root
    // as for anyone else.
    {"mode 000",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary) << "bank";
         fs::permissions(d / "STANDARD.BNK", fs::perms::none);
     },
     false},
    {"read-only",
     [](const fs::path& d, const fs::path&) {
         std::ofstream(d / "STANDARD.BNK", std::ios::binary) << "bank";
         fs::permissions(d / "STANDARD.BNK", fs::perms(0444));
     },
     false},
};

TEST_F(NothingWritten, WhateverStandsUnderTheBanksNameTheRunEndsNormally) {
    for (const BankCase& c : kBankCases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.make(dos(), root_);
        const auto dosBefore = listing(dos());
        const auto outsideBefore = listing(root_ / "outside");
        Watch watch;
        watch.add(dos());
        watch.add(root_ / "outside");

        // The loader's own calls, through the machine's DOS services.
        testing_support::ProgramHarness harness;
        harness.pack = assets::defaultPack();
        harness.config.dosDirectory = dos();
        int handle = -2;
        uint32_t size = 0;
        uint16_t read = 0;
        const auto run = harness.run([&](vpc::Machine&) {
            handle = pc::dosOpen("standard.bnk", 2);
            if (handle < 0) return;
            size = pc::dosSeek(handle, 2, 0);
            pc::dosSeek(handle, 0, 0);
            read = pc::dosRead(handle, pc::FarPtr{0, show::ds().gfx.frameBufferSegment}, 0xFFFF);
            pc::dosClose(handle);
        });
        ASSERT_EQ(run.result.end, vpc::RunResult::End::exited);
        EXPECT_EQ(handle >= 0, c.opens);
        if (c.opens) {
            uintmax_t bytes = 0;
            for (const auto& e : fs::directory_iterator(dos())) {
                if (isBankName(e.path().filename().string())) bytes = e.file_size();
            }
            EXPECT_EQ(size, uint32_t(bytes));
            EXPECT_EQ(read, uint16_t(std::min<uintmax_t>(bytes, 0xFFFF)));
        }

        // The whole program, start to finish.
        const auto o = runIn(dos(), root_ / "work");
        expectNormalEnd(*o);
        int opens = 0;
        for (const auto& e : o->trace.events()) {
            if (e.ev != "dos_open") continue;
            ++opens;
            EXPECT_TRUE(isBankName(e.str("name"))) << e.str("name");
            EXPECT_EQ(e.num("mode"), 2);
            EXPECT_EQ(e.num("ok"), c.opens ? 1 : 0);
        }
        EXPECT_EQ(opens, 1);

        // Only the name asked for is ever opened (to be refused, when it is no plain file):
        // never what a link points to, nor any other file.
        const Watch::Seen seen = watch.drain();
        for (const std::string& ch : seen.changed) ADD_FAILURE() << "changed: " << ch;
        for (const std::string& f : seen.opened) {
            EXPECT_TRUE(f == "dos/" || f == "dos/STANDARD.BNK" || f == "dos/standard.bnk")
                << "opened: " << f;
        }
        EXPECT_EQ(differences(dosBefore, listing(dos())), "");
        EXPECT_EQ(differences(outsideBefore, listing(root_ / "outside")), "");
        EXPECT_EQ(differences({}, listing(root_ / "work")), "");
        TearDown();
    }
}

}  // namespace
