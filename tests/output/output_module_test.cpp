// The output module on its own: what each kind of target becomes when a file is written and
// committed, or abandoned half-way; folders swapped in whole; inputs refused by their kind and
// size before a byte is read; text made safe for a terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "output/input_file.h"
#include "output/output_file.h"
#include "output/output_folder.h"
#include "output/terminal_text.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::slurp;

// The names in a folder, temporary files included.
std::vector<std::string> names(const fs::path& dir) {
    // Directory iteration has no fixed order, so the names are sorted to let two listings be
    // compared with ==. It looks one level deep: a changed file inside a subfolder does not show
    // here.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class OutputFileTarget : public ScratchDir {};

// One row of the table. A null `refusal` sends the row through an abandoned write and then a
// committed one; otherwise constructing the OutputFile must throw, and `afterCommit` is not looked
// at.
struct TargetCase {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;  // makes the target, returns its path
    const char* refusal;  // part of the message when it is refused, or null
    // After a commit: what `target` reads back as (null: not checked, e.g. a device).
    const char* afterCommit;
};

// Each row gets its own folder, so a listing taken before and after shows both a missing target
// and a stray temporary. Refused rows end at the `continue`; accepted ones are first abandoned,
// then written and committed over the same target.
TEST_F(OutputFileTarget, EachKindOfTargetIsReplacedWrittenThroughOrRefused) {
    const std::vector<TargetCase> cases = {
        {"absent", [](const fs::path& d) { return d / "new.txt"; }, nullptr, "new"},
        {"regular file",
         [](const fs::path& d) {
             // Longer than "new", so writing over the old bytes without cutting the file would
             // leave a tail and fail the comparison. The unnamed stream closes at the end of the
             // statement, which puts the bytes in the file before the mode is changed.
             std::ofstream(d / "old.txt") << "old content, longer than the new";
             fs::permissions(d / "old.txt", fs::perms(0640));
             return d / "old.txt";
         },
         nullptr, "new"},
        {"missing folder", [](const fs::path& d) { return d / "nowhere" / "x.txt"; },
         "does not exist", nullptr},
        {"folder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             return d / "sub";
         },
         "is a folder", nullptr},
        {"link to a file",
         [](const fs::path& d) {
             std::ofstream(d / "real.txt") << "old";
             // The link text is relative and resolves against the link's own folder. The test
             // reads the same text back after the commit to see that the link itself was kept.
             fs::create_symlink("real.txt", d / "link.txt");
             return d / "link.txt";
         },
         nullptr, "new"},
        {"link to nothing",
         [](const fs::path& d) {
             fs::create_symlink("gone.txt", d / "dangling.txt");
             return d / "dangling.txt";
         },
         "does not exist", nullptr},
        {"FIFO nobody reads",
         [](const fs::path& d) {
             ::mkfifo((d / "fifo").c_str(), 0644);
             return d / "fifo";
         },
         "nothing reads", nullptr},
        {"the null device", [](const fs::path&) { return fs::path("/dev/null"); }, nullptr,
         nullptr},
        {"read-only file",
         [](const fs::path& d) {
             std::ofstream(d / "ro.txt") << "keep";
             // Root is not stopped by missing write bits, so this row expects a commit when the
             // test runs as root and a refusal for any other user.
             fs::permissions(d / "ro.txt", fs::perms(0444));
             return d / "ro.txt";
         },
         geteuid() == 0 ? nullptr : "Permission denied", geteuid() == 0 ? "new" : nullptr},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = dir_ / c.name;
        fs::create_directories(dir);
        const fs::path target = c.make(dir);
        // Taken after `make`, so what the row itself put there counts as already present.
        const auto before = names(dir);
        const bool fifo = fs::is_fifo(target);
        if (c.refusal) {
            std::string message;
            try {
                output::OutputFile file(target);
            } catch (const output::OutputError& e) {
                message = e.what();
            }
            // If nothing was thrown, `message` is still empty and the search finds nothing, so a
            // target wrongly accepted fails here too.
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            // rfind with position 0 can match only at the start: the message has to begin with the
            // target's path.
            EXPECT_EQ(message.rfind(target.string(), 0), 0u) << message;
            EXPECT_EQ(names(dir), before) << "a refused target changed its folder";
            if (!fifo) {
                // No complaint from checkTarget becomes an empty string, which cannot equal the
                // start of a message that opens with the path. Only the first twenty characters
                // are compared, and the FIFO row is left out.
                EXPECT_EQ(output::checkTarget(target).value_or("").substr(0, 20),
                          message.substr(0, 20));
            }
            continue;
        }
        EXPECT_EQ(output::checkTarget(target), std::nullopt);
        // This follows links, so the link to a file counts as regular and has its content and mode
        // checked; the absent target and the null device do not.
        const bool wasRegular = fs::is_regular_file(target);
        // symlink_status looks at the name itself, not at what a link points to. Only the absent
        // row is false here, so only there is a new name expected in the folder after the commit.
        const bool existed = fs::exists(fs::symlink_status(target));
        const std::string old = wasRegular ? slurp(target) : "";
        const auto mode = wasRegular ? fs::status(target).permissions() : fs::perms::none;
        {
            // Abandoned half-way: the target as it was, no temporary file left.
            output::OutputFile file(target);
            file.write("half");
        }
        if (wasRegular) {
            EXPECT_EQ(slurp(target), old);
        }
        EXPECT_EQ(names(dir), before);
        output::OutputFile file(target);
        // Two writes, "ne" and "w", must read back as "new": each write continues where the last
        // one ended.
        file.write("ne");
        file.write("w");
        file.commit();
        if (c.afterCommit) {
            EXPECT_EQ(slurp(target), c.afterCommit);
        }
        if (wasRegular) {
            EXPECT_EQ(fs::status(target).permissions(), mode);
        }
        auto after = before;
        if (!existed) {
            after.push_back(target.filename().string());
            std::sort(after.begin(), after.end());
            after.erase(std::unique(after.begin(), after.end()), after.end());
        }
        EXPECT_EQ(names(dir), after) << "a commit left something beside the target";
        if (fs::is_symlink(target)) {
            // The commit went through the link: the link still stands with its old text, and the
            // file it names holds the new bytes.
            EXPECT_EQ(fs::read_symlink(target), "real.txt");
            EXPECT_EQ(slurp(dir / "real.txt"), "new");
        }
    }
}

TEST_F(OutputFileTarget, AFullDeviceFailsWithTheReasonAndAFifoWithAReaderIsWrittenThrough) {
    {
        output::OutputFile full("/dev/full");
        std::string message;
        try {
            // Both calls sit in the try because the device's refusal may surface at the write or,
            // if bytes are held back, only at the commit.
            full.write(std::string(100000, 'x'));
            full.commit();
        } catch (const output::OutputError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "/dev/full: cannot write: No space left on device");
    }
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string read;
    // Opening a FIFO to read normally blocks until a writer opens it, so the reader needs its own
    // thread. `read` belongs to that thread until the join.
    std::thread reader([&] { read = slurp(fifo); });
    // The reader opens the FIFO in its own time: try until it has.
    for (int i = 0; i < 500; ++i) {
        try {
            output::OutputFile file(fifo);
            EXPECT_FALSE(file.seekable());
            file.write(std::string(200000, 'y'));
            file.commit();
            break;
        } catch (const output::OutputError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The join comes before `read` is looked at; without it the two threads would race on the
    // string.
    reader.join();
    EXPECT_EQ(read, std::string(200000, 'y'));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(OutputFileTarget, WriteAtGoesBackWithoutMovingTheEnd) {
    output::OutputFile file(dir_ / "w.bin");
    ASSERT_TRUE(file.seekable());
    file.write("0000abcd");
    // Offset 1, two bytes: "0000abcd" becomes "0XY0abcd". The next write still lands at the end,
    // giving "0XY0abcdef"; had the position moved, "ef" would have overwritten the bytes after
    // "XY".
    file.writeAt(1, "XY", 2);
    file.write("ef");
    file.commit();
    EXPECT_EQ(slurp(dir_ / "w.bin"), "0XY0abcdef");
}

class OutputFolderTarget : public ScratchDir {};

TEST_F(OutputFolderTarget, AFolderIsSwappedInWholeOrRefusedAndNothingIsMerged) {
    // The predicate says whether a folder already standing there may be replaced, and the text is
    // the reason given when it may not. An empty folder has no list.txt and is accepted all the
    // same, so emptiness does not depend on the predicate.
    const output::FolderRule frames{[](const fs::path& p) { return fs::exists(p / "list.txt"); },
                                    "holds files other than a list"};
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // what stands there before
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {"absent", [](const fs::path&) {}, nullptr},
        {"empty folder", [](const fs::path& p) { fs::create_directory(p); }, nullptr},
        {"an earlier output",
         [](const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "list.txt") << "old";
             // A file the new output does not have. It must be gone after the commit, which shows
             // that the folder was replaced and not merged.
             std::ofstream(p / "old_1.png") << "old";
         },
         nullptr},
        {"someone's files",
         [](const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "manifest.toml") << "edited";
         },
         "holds files other than a list"},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "not a folder"; },
         "is not a folder"},
        {"missing parent", [](const fs::path&) {}, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = dir_ / c.name;
        fs::create_directories(root);
        // For the missing parent the target lies two levels down and "no" is never created; the
        // other rows place it directly in their own folder.
        const fs::path target =
            std::string(c.name) == "missing parent" ? root / "no" / "out" : root / "out";
        c.make(target);
        const auto before = names(root);
        if (c.refusal) {
            std::string message;
            try {
                output::OutputFolder folder(target, frames);
            } catch (const output::OutputError& e) {
                message = e.what();
            }
            EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
            EXPECT_EQ(names(root), before);
            continue;
        }
        {
            output::OutputFolder folder(target, frames);
            // The file goes into the folder under construction, and the scope ends without a
            // commit, so the listing of `root` must be as it was.
            std::ofstream(folder.building() / "half.png") << "x";
        }
        EXPECT_EQ(names(root), before) << "an abandoned folder left something";
        output::OutputFolder folder(target, frames);
        std::ofstream(folder.building() / "list.txt") << "new";
        folder.commit();
        EXPECT_EQ(names(target), std::vector<std::string>{"list.txt"});
        EXPECT_EQ(slurp(target / "list.txt"), "new");
        // Nothing but the target may remain beside it, neither the folder it was built in nor an
        // old copy.
        EXPECT_EQ(names(root), std::vector<std::string>{"out"});
    }
}

class InputFile : public ScratchDir {};

TEST_F(InputFile, KindAndSizeAreCheckedBeforeAByteIsRead) {
    ::mkfifo((dir_ / "fifo").c_str(), 0644);
    fs::create_directory(dir_ / "folder");
    { std::ofstream big(dir_ / "huge"); }
    fs::resize_file(dir_ / "huge", uint64_t(20) << 30);  // sparse: 20 GiB, costs no disk
    // Exactly five bytes, the limit passed below, so the limit itself is still allowed.
    std::ofstream(dir_ / "small") << "12345";
    struct Case {
        fs::path path;
        const char* message;  // after "PATH: "; null when read
    };
    const std::vector<Case> cases = {
        {dir_ / "small", nullptr},
        {dir_ / "missing", "there is no such file"},
        {dir_ / "folder", "is a folder, not a file"},
        {dir_ / "fifo", "is a FIFO, not a file"},
        {"/dev/zero", "is a device, not a file"},
        {dir_ / "huge", "is 21474836480 bytes; a test file is at most 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::vector<uint8_t> bytes;
        const auto problem = output::readInputFile(c.path, 5, "a test file", bytes);
        if (!c.message) {
            EXPECT_EQ(problem, std::nullopt);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
        } else {
            // A file that was read without complaint shows up as "(read)", which matches no
            // expected message.
            EXPECT_EQ(problem.value_or("(read)"), c.path.string() + ": " + c.message);
        }
    }
}

TEST(TerminalText, ControlCharactersAndBrokenUtf8AreEscaped) {
    const struct {
        std::string in, shown;
        // The byte offset where the first malformed sequence starts, or npos when the text is
        // valid UTF-8. Control characters are escaped but do not count as malformed: "ok\xff"
        // gives 2, while the escape sequences give npos.
        size_t invalidAt;
    } cases[] = {
        {"Night Owl BBS", "Night Owl BBS", std::string::npos},
        {"caf\xc3\xa9 \xe2\x95\x94", "caf\xc3\xa9 \xe2\x95\x94", std::string::npos},
        {"\x1b]0;owned\x07\x1b[2J", "\\e]0;owned\\x07\\e[2J", std::string::npos},
        {"a\\b\r\n\x7f", "a\\\\b\\x0d\\x0a\\x7f", std::string::npos},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m", std::string::npos},  // the one-byte CSI, as UTF-8
        {"ok\xff", "ok\\xff", 2},
        {"\xc0\xaf", "\\xc0\\xaf", 0},               // an overlong '/'
        {"ab\xed\xa0\x80", "ab\\xed\\xa0\\x80", 2},  // a surrogate
        {"x\xe2\x95", "x\\xe2\\x95", 1},             // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A backslash in the input is doubled, so text that merely spells an escape can be told
        // from a byte that was escaped.
        EXPECT_EQ(output::printable(c.in), c.shown);
        EXPECT_EQ(output::invalidUtf8At(c.in), c.invalidAt);
    }
}

}  // namespace
