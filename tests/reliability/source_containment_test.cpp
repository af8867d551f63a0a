// A show folder from someone else cannot pull a file from outside it into the pack: a source
// named by ../, by an absolute path, or through a link that leads out is refused with the file
// named, and nothing is written; --allow-outside reads them; a link or an absolute path that
// stays inside the folder is taken as before.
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

void replaceIn(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = testing_support::slurp(file);
    text.replace(text.find(from), from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

struct Row {
    const char* name;
    // Moves the exit screen out of show/ (into outside/) and names it some way.
    std::function<void(const fs::path& dir)> arrange;
    bool inside;  // the path stays in the folder: built as before
};

class SourceContainment : public ScratchDir {};

TEST_F(SourceContainment, SourcesOutsideTheShowFolderAreRefusedUnlessAllowed) {
    const auto moveOut = [](const fs::path& d) {
        fs::create_directories(d / "outside");
        fs::rename(d / "show" / "exit.ans", d / "outside" / "secret.ans");
    };
    const std::vector<Row> rows = {
        {"../ path",
         [&](const fs::path& d) {
             moveOut(d);
             replaceIn(d / "show" / "manifest.toml", "\"exit.ans\"", "\"../outside/secret.ans\"");
         },
         false},
        {"absolute path",
         [&](const fs::path& d) {
             moveOut(d);
             replaceIn(d / "show" / "manifest.toml", "\"exit.ans\"",
                       "\"" + (d / "outside" / "secret.ans").string() + "\"");
         },
         false},
        {"link out of the folder",
         [&](const fs::path& d) {
             moveOut(d);
             fs::create_symlink(d / "outside" / "secret.ans", d / "show" / "exit.ans");
         },
         false},
        {"linked folder out of it",
         [&](const fs::path& d) {
             moveOut(d);
             fs::create_directory_symlink(d / "outside", d / "show" / "more");
             replaceIn(d / "show" / "manifest.toml", "\"exit.ans\"", "\"more/secret.ans\"");
         },
         false},
        {"link inside the folder",
         [](const fs::path& d) {
             fs::rename(d / "show" / "exit.ans", d / "show" / "real.ans");
             fs::create_symlink("real.ans", d / "show" / "exit.ans");
         },
         true},
        {"absolute path inside",
         [](const fs::path& d) {
             replaceIn(d / "show" / "manifest.toml", "\"exit.ans\"",
                       "\"" + (d / "show" / "exit.ans").string() + "\"");
         },
         true},
        {"../ that comes back in",
         [](const fs::path& d) {
             replaceIn(d / "show" / "manifest.toml", "\"exit.ans\"", "\"../show/exit.ans\"");
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy(kFixture, dir_ / "show", fs::copy_options::recursive);
        r.arrange(dir_);
        const std::string show = (dir_ / "show").string(), out = (dir_ / "x.pack").string();
        const auto built = testing_support::runCommand(kPackTool + " build " + show + " -o " + out +
                                                       " 2>&1 >/dev/null");
        const auto played = testing_support::runCommand(kDialtone + " --headless --pack " + show +
                                                        " 2>&1 >/dev/null");
        if (r.inside) {
            EXPECT_EQ(built.status, 0) << built.output;
            EXPECT_EQ(played.status, 0) << played.output;
            continue;
        }
        for (const auto* run : {&built, &played}) {
            EXPECT_EQ(run->status, 2) << run->output;
            EXPECT_EQ(std::count(run->output.begin(), run->output.end(), '\n'), 1) << run->output;
            EXPECT_NE(run->output.find("leads outside the show's folder"), std::string::npos)
                << run->output;
            EXPECT_NE(run->output.find("secret.ans"), std::string::npos) << run->output;
        }
        EXPECT_FALSE(fs::exists(out));
        const auto allowed = testing_support::runCommand(kPackTool + " build --allow-outside " +
                                                         show + " -o " + out + " 2>&1");
        EXPECT_EQ(allowed.status, 0) << allowed.output;
    }
}

}  // namespace
