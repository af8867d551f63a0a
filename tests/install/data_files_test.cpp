// Where a copy finds its parts: the environment's folder alone when it is set, the build tree
// only when the program really runs from one of dialtone's, and a message that lists every
// place looked in; and what --version says of each part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "install/data_files.h"
#include "install/version_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object, and puts back what was there.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class DataFiles : public ::testing::Test {
  protected:
    fixtures::TempDir temp_;
    const fs::path dir_ = temp_.path();

    void cache(const fs::path& folder, const std::string& projectLine) {
        fs::create_directories(folder);
        std::ofstream(folder / "CMakeCache.txt") << "# a cache\n" << projectLine << "\nX:BOOL=ON\n";
    }
};

TEST_F(DataFiles, BuildTreeIsTheNearestDialtoneCacheWithinThreeFolders) {
    struct Case {
        const char* cacheAt;  // under dir_, or "" for none
        const char* projectLine;
        const char* program;   // the program's folder under dir_
        const char* expected;  // the build tree under dir_, or "" for none
    };
    const Case cases[] = {
        {"build", "CMAKE_PROJECT_NAME:STATIC=dialtone", "build/tools/pack", "build"},
        {"build", "CMAKE_PROJECT_NAME:STATIC=dialtone", "build", "build"},
        {"build", "CMAKE_PROJECT_NAME:STATIC=other", "build/tools/pack", ""},
        {"build", "CMAKE_PROJECT_NAME:STATIC=dialtone", "build/a/b/c/d", ""},
        {"", "", "prefix/bin", ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "build");
        if (*c.cacheAt) cache(dir_ / c.cacheAt, c.projectLine);
        fs::create_directories(dir_ / c.program);
        const fs::path found = install::buildTreeOf(dir_ / c.program);
        EXPECT_EQ(found, *c.expected ? dir_ / c.expected : fs::path()) << c.program;
    }
}

TEST_F(DataFiles, TheVariableIsTheOnlyPlaceLookedIn) {
    fs::create_directories(dir_ / "data/web");
    std::ofstream(dir_ / "data/web/index.html") << "<title>dialtone</title>";
    {
        ScopedVariable data(install::kDataDirVariable, (dir_ / "data").string());
        const install::Lookup page = install::findData("web", "index.html");
        EXPECT_EQ(page.found, dir_ / "data/web");
        EXPECT_EQ(page.tried, std::vector<fs::path>{dir_ / "data/web"});
        // A folder without the marker file is not the page.
        const install::Lookup missing = install::findData("web", "dialtone.wasm");
        EXPECT_FALSE(missing);
        EXPECT_EQ(missing.triedText(), (dir_ / "data/web").string());
    }
    ScopedVariable data(install::kDataDirVariable, (dir_ / "elsewhere").string());
    EXPECT_FALSE(install::findData("web", "index.html"));
}

TEST_F(DataFiles, WithoutTheVariableTheShareFolderBesideTheProgramComesFirst) {
    ScopedVariable data(install::kDataDirVariable, std::nullopt);
    const install::Lookup lookup = install::findData("no-such-part");
    ASSERT_FALSE(lookup.tried.empty());
    EXPECT_EQ(lookup.tried.front(),
              (install::programFolder() / "../share/dialtone/no-such-part").lexically_normal());
    EXPECT_FALSE(lookup);
}

TEST(DataFilesText, TriedPlacesReadAsAList) {
    install::Lookup l;
    EXPECT_EQ(l.triedText(), "nowhere");
    l.tried = {"/a", "/b", "/c"};
    EXPECT_EQ(l.triedText(), "/a, /b and /c");
    l.tried = {"/a", "/b"};
    EXPECT_EQ(l.triedText(), "/a and /b");
}

TEST(VersionText, NamesTheProgramAndSaysHowToGetWhatIsMissing) {
    const std::string text = install::versionText(
        "dialtone-pack", {{"web page", true, "build it"}, {"speech", false, "install it"}});
    EXPECT_EQ(text.rfind("dialtone-pack ", 0), 0u) << text;
    EXPECT_NE(text.find("\n  web page: yes"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  speech: no; install it"), std::string::npos) << text;
    EXPECT_NE(text.back(), '\n');
}

}  // namespace
