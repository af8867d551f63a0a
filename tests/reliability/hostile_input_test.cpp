// What a user gets from dialtone and dialtone-pack when the input is hostile or plain wrong: a
// huge file, a folder, a FIFO or a device where a file belongs, a pack title that would drive
// the terminal or is not text, numbers that are not numbers, a display that is not there. One
// row each: the status, the one line that says what is wrong, and nothing that hangs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;

using testing_support::slurp;

struct Outcome {
    int status = -1;
    std::string out, err;
    double seconds = 0;
};

// Runs `argv` with `env` added to the environment, standard input from /dev/null; when
// `interruptAfter_s` is set, SIGINT comes that long after the start.
Outcome run(const fs::path& dir, const std::vector<std::string>& argv,
            const std::vector<std::string>& env = {}, double interruptAfter_s = 0) {
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        for (const std::string& kv : env) {
            const auto eq = kv.find('=');
            if (eq == std::string::npos) {
                ::unsetenv(kv.c_str());
            } else {
                ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
            }
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (interruptAfter_s > 0) {
        ::usleep(useconds_t(interruptAfter_s * 1e6));
        ::kill(pid, SIGINT);
    }
    // Nothing here may hang: a run still going after 20 s is killed and fails its row.
    int status = 0;
    for (int i = 0; i < 2000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    Outcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

class HostileInput : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("dialtone-hostile-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "empty-folder");
        ::mkfifo((dir_ / "fifo.pack").c_str(), 0644);
        std::ofstream(dir_ / "huge.pack").close();
        fs::resize_file(dir_ / "huge.pack", uint64_t(20) << 30);  // sparse: no disk is used
        pack_ = dir_ / "tiny.pack";
        run(dir_, {kPackTool, "build", kFixture.string(), "-o", pack_.string()});
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A copy of the tiny pack with its title's bytes replaced (as long as the one it has).
    fs::path withTitle(const std::string& name, const std::string& title) {
        std::string bytes = slurp(pack_);
        const size_t at = bytes.find("Tiny Show");
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(title.size(), 9u);
        bytes.replace(at, 9, title);
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    fs::path dir_, pack_;
};

struct Row {
    std::string what;
    std::vector<std::string> argv;
    int status;
    std::string says;  // in the one line of standard error
    std::vector<std::string> env = {};
};

TEST_F(HostileInput, EachIsRefusedAtOnceWithOneLineThatSaysWhy) {
    ASSERT_TRUE(fs::exists(pack_));
    const std::string d = dir_.string();
    const fs::path badUtf8 = withTitle("bad-utf8.pack", std::string("Tiny \xff"
                                                                    "how"));
    const std::vector<Row> rows = {
        {"check of a 20 GB file",
         {kPackTool, "check", d + "/huge.pack"},
         2,
         "huge.pack: is 21474836480 bytes; a show pack is at most 4194304"},
        {"unpack of a 20 GB file",
         {kPackTool, "unpack", d + "/huge.pack", d + "/u"},
         2,
         "is 21474836480 bytes"},
        {"contact sheet of a 20 GB file",
         {kPackTool, "contact-sheet", d + "/huge.pack", d + "/s.png"},
         2,
         "is 21474836480 bytes"},
        {"--pack of a 20 GB file",
         {kDialtone, "--headless", "--pack", d + "/huge.pack"},
         2,
         "is 21474836480 bytes"},
        {"check of a FIFO", {kPackTool, "check", d + "/fifo.pack"}, 2, "is a FIFO, not a file"},
        {"--pack of a FIFO",
         {kDialtone, "--headless", "--pack", d + "/fifo.pack"},
         2,
         "is a FIFO, not a file"},
        {"check of a device", {kPackTool, "check", "/dev/zero"}, 2, "is a device, not a file"},
        {"check of a folder",
         {kPackTool, "check", d + "/empty-folder"},
         2,
         "is a folder, not a file"},
        {"--pack of a folder without a manifest",
         {kDialtone, "--headless", "--pack", d + "/empty-folder"},
         2,
         "is a folder, and holds no manifest.toml"},
        {"a title that is not UTF-8",
         {kPackTool, "check", badUtf8.string()},
         2,
         "the title at offset 0x0005: byte 0xff is not part of valid UTF-8 text"},
        {"--pack with a title that is not UTF-8",
         {kDialtone, "--headless", "--pack", badUtf8.string()},
         2,
         "the title at offset 0x0005"},
        {"--key -1",
         {kDialtone, "--headless", "--key", "-1"},
         2,
         "--key: \"-1\" is negative; give 0 or more"},
        {"--key abc",
         {kDialtone, "--headless", "--key", "abc"},
         2,
         "--key: \"abc\" is not a number of seconds"},
        {"--key nan", {kDialtone, "--headless", "--key", "nan"}, 2, "is not a number of seconds"},
        {"--time-limit inf",
         {kDialtone, "--headless", "--time-limit", "inf"},
         2,
         "--time-limit: \"inf\" is not a number of seconds"},
        {"--start-at 1e999",
         {kDialtone, "--headless", "--start-at", "1e999"},
         2,
         "is not a number of seconds"},
        {"--hold -0.5", {kDialtone, "--headless", "--hold", "-0.5"}, 2, "is negative"},
        {"--fps abc",
         {kDialtone, "--headless", "--fps", "abc"},
         2,
         "--fps: \"abc\" is not a whole number (give 1 to 120)"},
        {"--scale 0",
         {kDialtone, "--headless", "--scale", "0"},
         2,
         "--scale: \"0\" is not from 1 to 16"},
        {"a display with no server behind it",
         {kDialtone, "--time-limit", "2"},
         2,
         "no display server answers at DISPLAY=:97",
         {"DISPLAY=:97", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Outcome o = run(dir_, r.argv, r.env);
        EXPECT_EQ(o.status, r.status) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find(r.says), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("ALSA"), std::string::npos) << o.err;
        EXPECT_LT(o.seconds, 5.0) << "refused, but not at once";
        EXPECT_FALSE(fs::exists(dir_ / "u")) << "a refused unpack made its folder";
    }
}

TEST_F(HostileInput, APackTitleIsShownWithItsControlCharactersEscaped) {
    const fs::path p = withTitle("escapes.pack", "\x1b]0;x\x07\x1b[J");
    const Outcome o = run(dir_, {kPackTool, "check", p.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "an escape reached the terminal";
    EXPECT_EQ(o.out.find('\x07'), std::string::npos);
    EXPECT_NE(o.out.find("\\e]0;x\\x07\\e[J"), std::string::npos) << o.out;
}

// In the terminal player (here on no terminal at all, and with no sound device asked for by
// name), Ctrl+C ends the run: status 130, one line saying so, the sound's absence told in one
// line of dialtone's own rather than the sound libraries' lines. A second of real time.
TEST_F(HostileInput, CtrlCInTheTerminalPlayerEndsWith130AndOneLineEach) {
    const Outcome o = run(dir_, {kDialtone, "--terminal"},
                          {"DISPLAY", "WAYLAND_DISPLAY", "SDL_AUDIODRIVER=alsa",
                           "AUDIODEV=/nonexistent", "ALSA_CARD=nonexistent"},
                          1.0);
    EXPECT_EQ(o.status, 130) << o.err;
    EXPECT_NE(o.err.find("dialtone: stopped by Ctrl+C"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("ALSA lib"), std::string::npos) << o.err;
    EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
    // The terminal given back: the cursor shown again at the end.
    EXPECT_NE(o.out.rfind("\x1b[?25h"), std::string::npos);
    EXPECT_LT(o.seconds, 10.0);
}

TEST(HostileInputHelp, MuteSaysItLeavesTheFilesAlone) {
    const std::string help = testing_support::commandOutput(kDialtone + " --help");
    const size_t mute = help.find("--mute");
    ASSERT_NE(mute, std::string::npos) << help;
    EXPECT_NE(help.find("--wav or --render file still gets the", mute), std::string::npos) << help;
}

}  // namespace
