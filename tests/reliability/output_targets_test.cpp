// Every output a user can ask for, run as the user runs it, against every kind of target: a new
// file, one that exists, a missing folder, a link, a FIFO, /dev/null, a full device, a full
// disk, a refused run and a SIGTERM in the middle of the run. Each time the target is whole or
// absent (or written through, for a device), nothing else in its folder changed, and the status
// and the one line of message are as stated.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/small_disk.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;

using testing_support::slurp;

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that killed it
    std::string err;  // what it wrote to standard error
};

// Runs `argv` with standard output to /dev/null and standard error to a file (or to the file
// descriptor `errFd`), calling `during` with its process id while it runs.
Outcome runProgram(const std::vector<std::string>& argv, const fs::path& errFile,
                   const std::function<void(pid_t)>& during = {}, int errFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open("/dev/null", O_WRONLY);
        const int err =
            errFd >= 0 ? errFd : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (during) during(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome o;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (errFd < 0) o.err = slurp(errFile);
    return o;
}

// What a folder holds, by name: kind, size and modification time of every entry.
std::map<std::string, std::string> listing(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        out[fs::relative(it->path(), dir).string()] =
            std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_size) + " " +
            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
}

// --- What a whole output is -------------------------------------------------------------

std::string wholeTrace(const fs::path& p) {
    const std::string t = slurp(p);
    if (t.empty() || t.back() != '\n') return "the trace does not end on a whole line";
    std::istringstream lines(t);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("{\"t_us\":", 0) != 0 || line.back() != '}') return "a line: " + line;
    }
    return "";
}

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

std::string wholeWav(const fs::path& p) {
    const std::string w = slurp(p);
    if (w.size() < 44 + 48000 || w.compare(0, 4, "RIFF") || w.compare(8, 4, "WAVE")) {
        return "not a WAV file with sound (" + std::to_string(w.size()) + " bytes)";
    }
    if (le32(w, 4) != w.size() - 8 || le32(w, 40) != w.size() - 44) {
        return "the header's sizes do not match the file";
    }
    return "";
}

std::string wholeVideo(const fs::path& p) {
    const auto ffmpeg =
        testing_support::runCommand("ffmpeg -v error -i '" + p.string() + "' -f null - 2>&1");
    std::string out = ffmpeg.output;
    if (ffmpeg.status != 0) out += " (ffmpeg failed)";
    if (fs::file_size(p) < 1000) out += " (too small)";
    return out;
}

std::string wholeFrames(const fs::path& dir) {
    if (!fs::is_directory(dir)) return "not a folder";
    std::istringstream lines(slurp(dir / "frames.txt"));
    std::string line;
    size_t listed = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::string name = line.substr(0, line.find(' '));
        const std::string png = slurp(dir / name);
        if (png.size() < 12 || png.compare(png.size() - 8, 4, "IEND")) return name + " is cut";
        ++listed;
    }
    const size_t files = size_t(std::distance(fs::directory_iterator(dir), {}));
    if (listed < 10 || files != listed + 1) {
        return std::to_string(files) + " files for " + std::to_string(listed) + " listed";
    }
    return "";
}

std::string wholePack(const fs::path& p) {
    const Outcome o = runProgram({kPackTool, "check", p.string()}, p.string() + ".check");
    fs::remove(p.string() + ".check");
    return o.status == 0 ? "" : o.err;
}

std::string wholeUnpacked(const fs::path& dir) {
    if (!fs::is_regular_file(dir / "manifest.toml")) return "no manifest.toml";
    // What unpack makes builds again.
    const fs::path err = dir.string() + ".build";
    const Outcome o = runProgram({kPackTool, "build", dir.string(), "-o", "/dev/null"}, err);
    fs::remove(err);
    return o.status == 0 ? "" : o.err;
}

std::string wholePng(const fs::path& p) {
    const std::string png = slurp(p);
    if (png.size() < 100 || png.compare(1, 3, "PNG") || png.compare(png.size() - 8, 4, "IEND")) {
        return "not a whole PNG";
    }
    return "";
}

// --- The outputs --------------------------------------------------------------------------

struct OutputOption {
    const char* name;
    const char* targetName;  // the target's name in the test's folder
    bool folder;
    std::function<std::vector<std::string>(const std::string& target)> run;
    // The same output asked for by a run that is refused before it starts.
    std::function<std::vector<std::string>(const std::string& target)> refused;
    std::function<std::string(const fs::path& target)> whole;  // "" when whole
    bool devicesTaken;  // /dev/null is written through (else refused by its name)
};

std::vector<std::string> headless(std::vector<std::string> more) {
    std::vector<std::string> a = {kDialtone, "--headless", "--clock", "12:00:00.00"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// The pack and the sources the pack tool's rows work from, made once.
struct Inputs {
    fs::path dir, pack, warningShow;
};

const Inputs& inputs() {
    static const Inputs in = [] {
        Inputs i;
        i.dir =
            fs::temp_directory_path() / ("dialtone-output-targets-" + std::to_string(::getpid()));
        fs::remove_all(i.dir);
        fs::create_directories(i.dir);
        i.pack = i.dir / "tiny.pack";
        runProgram({kPackTool, "build", kFixture.string(), "-o", i.pack.string()}, i.dir / "err");
        // A show whose build warns before it writes (an instrument the bank lacks).
        i.warningShow = i.dir / "warning-show";
        fs::copy(kFixture, i.warningShow, fs::copy_options::recursive);
        std::string score = slurp(i.warningShow / "song.score");
        score.replace(score.find("inst TBASS"), 10, "inst TNONE");
        std::ofstream(i.warningShow / "song.score", std::ios::trunc) << score;
        return i;
    }();
    return in;
}

const std::vector<OutputOption>& outputOptions() {
    static const std::vector<OutputOption> options = {
        {"trace", "run.jsonl", false,
         [](const std::string& t) {
             return headless({"--trace", t});
         },
         [](const std::string& t) {
             return headless({"--trace", t, "--profile", "nosuch"});
         },
         wholeTrace, true},
        {"wav", "sound.wav", false,
         [](const std::string& t) {
             return headless({"--wav", t});
         },
         [](const std::string& t) {
             return headless({"--wav", t, "--key", "nan"});
         },
         wholeWav, true},
        {"render", "show.mp4", false,
         [](const std::string& t) {
             return std::vector<std::string>{kDialtone, "--render", t,
                                             "--size",  "320x240",  "--fps",
                                             "10",      "--clock",  "12:00:00.00"};
         },
         [](const std::string& t) {
             return std::vector<std::string>{kDialtone, "--render", t, "--wav", "x.wav"};
         },
         wholeVideo, false},
        {"frames", "frames", true,
         [](const std::string& t) {
             return headless({"--frames", t});
         },
         [](const std::string& t) {
             return headless({"--frames", t, "--pack", "/nonexistent"});
         },
         wholeFrames, false},
        {"build", "show.pack", false,
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "build", kFixture.string(), "-o", t};
         },
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "build", "/nonexistent", "-o", t};
         },
         wholePack, true},
        {"unpack", "unpacked", true,
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "unpack", inputs().pack.string(), t};
         },
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "unpack", "/nonexistent.pack", t};
         },
         wholeUnpacked, false},
        {"contact_sheet", "sheet.png", false,
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "contact-sheet", inputs().pack.string(), t};
         },
         [](const std::string& t) {
             return std::vector<std::string>{kPackTool, "contact-sheet", "/nonexistent.pack", t};
         },
         wholePng, true},
    };
    return options;
}

void PrintTo(const OutputOption& o, std::ostream* os) {
    *os << o.name;
}

class OutputTargets : public ::testing::TestWithParam<OutputOption> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(inputs().pack)) << "the tiny show did not build";
        dir_ = inputs().dir / GetParam().name;
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        errFile_ = dir_ / "err.txt";
    }
    void TearDown() override {
        fullDisk_.reset();
        fs::remove_all(dir_);
    }

    // The folder the target stands in, and what its run leaves there besides the target.
    fs::path out() const { return dir_ / "out"; }
    fs::path target() const { return out() / GetParam().targetName; }

    // Runs a row and checks what is common to all: the status, one line of message naming the
    // target when it failed, and nothing in the folder changed but `changes`.
    Outcome runRow(const std::vector<std::string>& argv, int status,
                   const std::vector<std::string>& changes, const char* says = nullptr,
                   const std::function<void(pid_t)>& during = {}) {
        const auto before = listing(out());
        const Outcome o = runProgram(argv, errFile_, during);
        EXPECT_EQ(o.status, status) << o.err;
        if (status != 0 && status < 128) {
            EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        }
        if (says) {
            EXPECT_NE(o.err.find(says), std::string::npos) << o.err;
        }
        auto after = listing(out());
        auto expected = before;
        for (const std::string& name : changes) {
            for (auto* m : {&after, &expected}) {
                for (auto it = m->begin(); it != m->end();) {
                    it = it->first.rfind(name, 0) == 0 ? m->erase(it) : std::next(it);
                }
            }
        }
        EXPECT_EQ(after, expected) << "something beside the target changed";
        return o;
    }

    bool mountFullDisk() {
        full_ = dir_ / "full";
        fullDisk_ = std::make_unique<testing_support::SmallDisk>(full_);
        return fullDisk_->mounted();
    }

    fs::path dir_, errFile_, full_;
    std::unique_ptr<testing_support::SmallDisk> fullDisk_;
};

TEST_P(OutputTargets, TheTargetIsWholeOrAbsentOrWrittenThrough) {
    const OutputOption& o = GetParam();
    const std::string name = o.targetName;
    const fs::path t = target();

    {
        SCOPED_TRACE("a new file");
        runRow(o.run(t.string()), 0, {name});
        EXPECT_EQ(o.whole(t), "");
    }
    {
        SCOPED_TRACE("what stands there already");
        if (!o.folder) {
            fs::remove_all(t);
            std::ofstream(t) << "old";
            fs::permissions(t, fs::perms(0640));
            runRow(o.run(t.string()), 0, {name});
            EXPECT_EQ(o.whole(t), "");
            EXPECT_EQ(fs::status(t).permissions(), fs::perms(0640));
        } else if (name == "frames") {
            // An earlier --frames output is replaced, never mixed with the new one.
            std::ofstream(t / "frame_999999.png") << "old";
            runRow(o.run(t.string()), 0, {name});
            EXPECT_EQ(o.whole(t), "");
            EXPECT_FALSE(fs::exists(t / "frame_999999.png"));
            // A folder holding anything else is refused.
            std::ofstream(t / "notes.txt") << "mine";
            runRow(o.run(t.string()), 2, {}, "holds files other than");
        } else {
            // An unpacked folder someone edited is never overwritten.
            std::ofstream(t / "manifest.toml", std::ios::app) << "# edited\n";
            const std::string edited = slurp(t / "manifest.toml");
            runRow(o.run(t.string()), 2, {}, "is not empty");
            EXPECT_EQ(slurp(t / "manifest.toml"), edited);
        }
        fs::remove_all(t);
    }
    {
        SCOPED_TRACE("a missing folder");
        // The message names the missing folder.
        runRow(o.run((out() / "nowhere" / name).string()), 2, {}, "nowhere");
    }
    {
        SCOPED_TRACE("a link");
        const fs::path real = out() / ("real-" + name);
        if (o.folder) {
            fs::create_directory(real);
        } else {
            std::ofstream(real) << "old";
        }
        fs::create_symlink(real.filename(), t);
        runRow(o.run(t.string()), 0, {"real-" + name});
        EXPECT_TRUE(fs::is_symlink(t)) << "the link was replaced";
        EXPECT_EQ(o.whole(real), "");
        fs::remove_all(t);
        fs::remove_all(real);
    }
    {
        SCOPED_TRACE("a FIFO nobody reads");
        ASSERT_EQ(::mkfifo(t.c_str(), 0644), 0);
        // Refused, by its kind or because nothing reads it; the message names it.
        runRow(o.run(t.string()), 2, {}, t.c_str());
        EXPECT_TRUE(fs::is_fifo(t));
        fs::remove(t);
    }
    {
        SCOPED_TRACE("/dev/null");
        const bool taken = o.devicesTaken && !o.folder;
        runRow(o.run("/dev/null"), taken ? 0 : 2, {}, taken ? nullptr : "/dev/null");
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
    }
    if (o.devicesTaken && !o.folder) {
        SCOPED_TRACE("/dev/full");
        runRow(o.run("/dev/full"), 2, {}, "/dev/full: cannot write: No space left on device");
    }
    if (mountFullDisk()) {
        SCOPED_TRACE("a full disk");
        const fs::path onFull = full_ / name;
        runRow(o.run(onFull.string()), 2, {}, "No space left on device");
        EXPECT_TRUE(fs::is_empty(full_)) << "a partial file was left on the full disk";
    } else {
        std::printf("(no full-disk row: cannot mount a small tmpfs here)\n");
    }
    {
        SCOPED_TRACE("a refused run");
        if (o.folder) {
            fs::create_directory(t);
        } else {
            std::ofstream(t) << "old";
        }
        runRow(o.refused(t.string()), 2, {});
        if (!o.folder) {
            EXPECT_EQ(slurp(t), "old");
        }
        fs::remove_all(t);
    }
}

// SIGTERM in the middle of a run of dialtone: the run is held mid-way by a FIFO of another
// output that the test stops reading, so the signal surely comes before the end. The program
// ends cleanly with 128 + 15 and the target is whole, holding the run up to the stop.
TEST_P(OutputTargets, SigtermMidRunLeavesTheTargetWholeOrAbsent) {
    const OutputOption& o = GetParam();
    const fs::path t = target();
    const fs::path fifo = dir_ / "hold.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    std::vector<std::string> argv = o.run(t.string());
    const bool dialtone = argv[0] == kDialtone;
    if (dialtone) {
        argv.push_back(o.name == std::string("trace") ? "--wav" : "--trace");
        argv.push_back(fifo.string());
        const Outcome out =
            runRow(argv, 128 + SIGTERM, {o.targetName}, "stopped by SIGTERM", [&](pid_t pid) {
                size_t got = 0;
                char buf[65536];
                bool sent = false;
                for (;;) {
                    // Once 32 KiB came, nothing is read for a while: the
                    // program blocks with most of its run to come.
                    if (!sent && got >= 32768) {
                        ::usleep(50000);
                        ::kill(pid, SIGTERM);
                        sent = true;
                    }
                    pollfd p{reader, POLLIN, 0};
                    ::poll(&p, 1, 20);
                    const ssize_t n = ::read(reader, buf, sizeof buf);
                    if (n > 0) got += size_t(n);
                    if (n <= 0 && sent) {
                        siginfo_t info{};
                        if (::waitid(P_PID, pid_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                            info.si_pid == pid) {
                            return;
                        }
                    }
                }
            });
        EXPECT_EQ(o.whole(t), "");
        if (o.name == std::string("wav")) {
            EXPECT_LT(fs::file_size(t), 44u + 8u * 48000 * 2) << "the run was not cut short";
        }
    } else if (o.name == std::string("build")) {
        // The build warns before it writes; its standard error is a pipe filled up beforehand,
        // so the warning blocks it there until the test drains the pipe after the signal.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        ::fcntl(pipeFds[1], F_SETFL, O_NONBLOCK);
        const std::string fill(4096, 'x');
        while (::write(pipeFds[1], fill.data(), fill.size()) > 0) {
        }
        ::fcntl(pipeFds[1], F_SETFL, 0);
        argv = {kPackTool, "build", inputs().warningShow.string(), "-o", t.string()};
        const auto before = listing(out());
        const Outcome r = runProgram(
            argv, errFile_,
            [&](pid_t pid) {
                ::close(pipeFds[1]);
                ::usleep(100000);
                ::kill(pid, SIGTERM);
                char buf[65536];
                while (::read(pipeFds[0], buf, sizeof buf) > 0) {
                }
            },
            pipeFds[1]);
        ::close(pipeFds[0]);
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(listing(out()), before) << "a stopped build left something";
    } else {
        // The rest of the pack tool's work takes milliseconds: the signal comes when the
        // program has started; whichever it meets, the target is whole or absent.
        const auto before = listing(out());
        const Outcome r = runProgram(argv, errFile_, [](pid_t pid) {
            ::usleep(20000);
            ::kill(pid, SIGTERM);
        });
        if (r.status == 0) {
            EXPECT_EQ(o.whole(t), "");
        } else {
            EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
            EXPECT_EQ(listing(out()), before) << "a stopped run left something";
        }
    }
    ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputTargets, ::testing::ValuesIn(outputOptions()),
                         [](const ::testing::TestParamInfo<OutputOption>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
