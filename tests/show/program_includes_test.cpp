// The show program talks to the machine only through pc.h: its sources include nothing but
// freestanding standard headers, pc/, the stored-table layout, the format facts and the
// program's own folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ShowProgram, IncludesOnlyTheMachineInterfaceAndFreestandingHeaders) {
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    const std::string allowedSystem[] = {"cstdint", "cstddef", "cstring", "new"};
    const std::string allowedPrefix[] = {"pc/",    "show/",    "gfx/",     "music/",
                                         "voice/", "program/", "drivers/", "formats/"};
    int files = 0;
    for (const char* folder : {"show", "gfx", "music", "voice", "program", "drivers", "formats"}) {
        const fs::path dir = fs::path(DIALTONE_SOURCE_DIR) / "src" / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string name = m[2];
                bool ok = false;
                if (m[1] == "<") {
                    for (const auto& s : allowedSystem) ok |= name == s;
                } else {
                    for (const auto& p : allowedPrefix) ok |= name.rfind(p, 0) == 0;
                }
                EXPECT_TRUE(ok) << entry.path() << " includes " << name;
            }
        }
    }
    EXPECT_GT(files, 10);
}

}  // namespace
