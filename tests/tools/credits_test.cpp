// The pack's credits: title, author and group from the manifest, or from the SAUCE record of its
// ANSI screen where the manifest leaves them out; `dialtone-pack check` prints them escaped.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "folder_build.h"
#include "importers/screen_import.h"
#include "pack/pack_file.h"
#include "pack_commands.h"
#include "support/built_programs.h"
#include "support/pack_fixture.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::kFixture;

class Credits : public ScratchDir {};

TEST_F(Credits, TheScreensSauceRecordFillsWhatTheManifestLeavesOut) {
    struct Case {
        const char* what;
        const char* manifestLines;  // put before [music]
        const char *title, *author, *group;
    };
    const Case cases[] = {
        {"all from SAUCE", "", "Caf\xc3\xa9 Owl", "Ann \xe2\x99\xa5", "Night Crew"},
        {"the manifest's title", "title = \"Mine\"\n", "Mine", "Ann \xe2\x99\xa5", "Night Crew"},
        {"the manifest's author and group", "author = \"Bo\"\ngroup = \"G\"\n", "Caf\xc3\xa9 Owl",
         "Bo", "G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path show = dir_ / "show";
        fs::remove_all(show);
        fs::copy(kFixture, show, fs::copy_options::recursive);
        // The screen again, with a SAUCE record of CP437 credits (0x82 is e-acute, 0x03 a heart).
        std::string ans = packtool::exportAnsi(packtool::importAnsi(show / "exit.ans"), "");
        const size_t sauce = ans.size() - 128;
        const std::string title = "Caf\x82 Owl", author = "Ann \x03", group = "Night Crew";
        ans.replace(sauce + 7, title.size(), title);
        ans.replace(sauce + 42, author.size(), author);
        ans.replace(sauce + 62, group.size(), group);
        std::ofstream(show / "exit.ans", std::ios::binary) << ans;
        std::ostringstream manifest;
        manifest << std::ifstream(show / "manifest.toml").rdbuf();
        std::string text = manifest.str();
        text.erase(text.find("title = \"Tiny Show\"\n"), 20);
        text.insert(text.find("[music]"), c.manifestLines);
        std::ofstream(show / "manifest.toml") << text;

        std::vector<std::string> warnings;
        const pack::ShowPack built = packtool::buildFolder(show, warnings);
        EXPECT_EQ(built.title, c.title);
        EXPECT_EQ(built.author, c.author);
        EXPECT_EQ(built.group, c.group);
        // Unpacked, the folder names them and builds the same pack.
        packtool::writeFileAtomically(dir_ / "a.pack", pack::writePack(built));
        std::ostringstream log, err;
        ASSERT_EQ(packtool::commandUnpack(dir_ / "a.pack", dir_ / "out", log, err), 0) << err.str();
        ASSERT_EQ(packtool::commandBuild(dir_ / "out", dir_ / "b.pack", log, err), 0) << err.str();
        std::vector<std::string> again;
        EXPECT_EQ(pack::writePack(packtool::buildFolder(dir_ / "out", again)),
                  pack::writePack(built));
        fs::remove_all(dir_ / "out");
    }
}

TEST_F(Credits, CheckPrintsThemEscaped) {
    pack::ShowPack p = testpack::validPack();
    p.title = "\x1b[2Jhi \"x\" \\";
    p.author =
        "D\xc3\xa9"
        "e\x7f";
    p.group = "\xc2\x85!";  // the C1 control NEL
    packtool::writeFileAtomically(dir_ / "p.pack", pack::writePack(p));
    std::ostringstream log, err;
    ASSERT_EQ(packtool::commandCheck(dir_ / "p.pack", log, err), 0) << err.str();
    EXPECT_EQ(log.str(), (dir_ / "p.pack").string() +
                             ": a good pack\n"
                             "  title:  \"\\e[2Jhi \\\"x\\\" \\\\\"\n"
                             "  author: \"D\xc3\xa9"
                             "e\\x7f\"\n"
                             "  group:  \"\\u0085!\"\n");
    // A byte that is not UTF-8 is refused, naming the field.
    p.group = "ok\xff";
    packtool::writeFileAtomically(dir_ / "q.pack", pack::writePack(p));
    EXPECT_EQ(packtool::commandCheck(dir_ / "q.pack", log, err), 2);
    EXPECT_NE(err.str().find("the group"), std::string::npos) << err.str();
}

}  // namespace
