// Every line either program prints is safe for the terminal it lands on and of a sane length:
// names from a show folder or the command line (a file name, a key, a value, an instrument, a
// score statement) with an escape sequence in them (a title set, a screen clear) arrive as
// visible escapes, and a name of 100,000 characters is cut, saying how much was left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/built_programs.h"
#include "support/command_output.h"
#include "support/file_bytes.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kDialtone;
using testing_support::kFixture;
using testing_support::kPackTool;

const std::string kTitleSet = "\x1b]0;owned\x07";  // sets the terminal's title
const std::string kClear = "\x1b[2J";              // clears the screen
const std::string kLong(100000, 'n');
// The same, as TOML writes them in a string.
const std::string kTitleSetToml = "\\u001b]0;owned\\u0007";
const std::string kClearToml = "\\u001b[2J";

// The first byte of `text` a terminal acts on (a control character other than the line's end),
// or npos.
size_t firstControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return i;
        // C1 controls as UTF-8 (U+0080-U+009F).
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return i;
        }
    }
    return std::string::npos;
}

size_t longestLine(const std::string& text) {
    size_t longest = 0, start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        longest = std::max(longest, end - start);
    }
    return std::max(longest, text.size() - start);
}

struct Row {
    const char* name;
    std::function<void(const fs::path& show)> spoil;  // changes the copy of the fixture show
    std::string command;                              // SHOW stands for the show folder
    const char* says;                                 // what the line must still say, escaped
};

void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = testing_support::slurp(file);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

class PrintedLines : public ScratchDir {};

TEST_F(PrintedLines, NamesFromOutsideArePrintedEscapedAndCut) {
    const auto none = [](const fs::path&) {};
    const std::vector<Row> rows = {
        {"picture file name",
         [](const fs::path& s) {
             replaceIn(s / "manifest.toml", "pictures/walker_0.png",
                       "pic" + kTitleSetToml + ".png");
         },
         kPackTool + " build SHOW -o SHOW/x.pack", "\\e]0;owned\\x07"},
        {"unknown key",
         [](const fs::path& s) {
             std::ofstream(s / "manifest.toml", std::ios::app) << "\"k" << kClearToml << "\" = 1\n";
         },
         kPackTool + " build SHOW -o SHOW/x.pack", "k\\e[2J"},
        {"colour value",
         [](const fs::path& s) {
             replaceIn(s / "manifest.toml", "palette = \"palette.gpl\"",
                       "palette = \"palette.gpl\"\nkey = \"#" + kClearToml + "\"");
         },
         kPackTool + " build SHOW -o SHOW/x.pack", "\\e[2J"},
        {"instrument name",
         [](const fs::path& s) { replaceIn(s / "song.score", "inst TBASS", "inst T" + kClear); },
         kPackTool + " build SHOW -o SHOW/x.pack", "song.score: line 7"},
        {"score statement",
         [](const fs::path& s) { replaceIn(s / "song.score", "C2/2 G2/2", "C2/2 " + kTitleSet); },
         kPackTool + " build SHOW -o SHOW/x.pack", "\\e]0;owned\\x07"},
        {"folder played",
         [](const fs::path& s) {
             replaceIn(s / "manifest.toml", "pictures/walker_0.png",
                       "pic" + kTitleSetToml + ".png");
         },
         kDialtone + " --headless --pack SHOW", "\\e]0;owned\\x07"},
        {"pack file name", none, kDialtone + " --headless --pack 'SHOW/" + kClear + ".pack'",
         "\\e[2J"},
        {"profile name", none, kDialtone + " --headless --profile '" + kTitleSet + "'",
         "\\e]0;owned\\x07"},
        {"option value", none, kPackTool + " check --bogus '" + kClear + "'", ""},
        {"checked pack name", none, kPackTool + " check 'SHOW/" + kTitleSet + "'", "\\e]0;"},
        {"long pack name", none, kPackTool + " check " + kLong, "more bytes)"},
        {"long output name", none,
         kPackTool + " build SHOW -o SHOW/" + kLong.substr(0, 250) + "/" + kLong, "more bytes)"},
        {"long name played", none, kDialtone + " --headless --pack " + kLong, "more bytes)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path show = dir_ / "show";
        fs::remove_all(show);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        r.spoil(show);
        std::string command = r.command;
        for (size_t at; (at = command.find("SHOW")) != std::string::npos;) {
            command.replace(at, 4, show.string());
        }
        const auto run = testing_support::runCommand(command + " 2>&1 >/dev/null");
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(run.output.empty());
        const size_t control = firstControl(run.output);
        EXPECT_EQ(control, std::string::npos)
            << "a control character reaches the terminal at " << control << ":\n"
            << run.output.substr(0, 600);
        EXPECT_LE(longestLine(run.output), 1200u) << run.output.substr(0, 600);
        EXPECT_NE(run.output.find(r.says), std::string::npos) << run.output.substr(0, 600);
    }
}

}  // namespace

namespace {

// The lines a command prints on standard output when it succeeds name its files too.
TEST_F(PrintedLines, NamesOnStandardOutputAreEscaped) {
    const fs::path show = dir_ / "show";
    fs::copy(kFixture, show, fs::copy_options::recursive);
    const std::string packName = (dir_ / ("x" + kClear + ".pack")).string();
    struct Run {
        const char* name;
        std::string command;
    };
    const std::vector<Run> runs = {
        {"build", kPackTool + " build " + show.string() + " -o '" + packName + "'"},
        {"check", kPackTool + " check '" + packName + "'"},
        {"unpack",
         kPackTool + " unpack '" + packName + "' '" + (dir_ / ("u" + kTitleSet)).string() + "'"},
        {"exe",
         kPackTool + " exe '" + packName + "' '" + (dir_ / ("e" + kClear + ".exe")).string() + "'"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        const auto run = testing_support::runCommand(r.command + " 2>/dev/null");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(firstControl(run.output), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\\e["), std::string::npos) << run.output;
    }
}

}  // namespace
