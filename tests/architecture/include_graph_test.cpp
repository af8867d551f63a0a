// The layers of the tree as a fact: every quoted include in src/, tools/, tests/ and bench/ is
// resolved as the compiler would, and the folder it reaches must be one that the including
// folder may use. docs/architecture.md draws the same table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The show program: one library made of these folders, layered among themselves too: the
// script (show) over what it uses (gfx, music, voice), over the data segment's layout
// (program), over the speech driver (drivers).
const std::vector<std::string> kProgram = {"src/show",  "src/gfx",     "src/music",
                                           "src/voice", "src/program", "src/drivers"};

struct Layer {
    std::string folder;             // a folder and everything under it
    std::vector<std::string> uses;  // the folders it may include besides its own
    bool program = false;           // may use every folder of the show program
};

// Every folder that holds code, and what it may include. A folder not listed here is an error,
// so that a new folder comes with its row.
const std::vector<Layer>& layers() {
    static const std::vector<Layer> table = {
        {"src/pc", {}},
        {"src/formats", {}},
        {"src/show", {"src/pc", "src/formats"}, true},
        {"src/gfx", {"src/program", "src/drivers", "src/pc", "src/formats"}},
        {"src/music", {"src/program", "src/drivers", "src/pc", "src/formats"}},
        {"src/voice", {"src/program", "src/drivers", "src/pc", "src/formats"}},
        {"src/program", {"src/drivers", "src/pc", "src/formats"}},
        {"src/drivers", {"src/pc", "src/formats"}},
        {"src/vpc", {"src/pc"}},
        {"src/dos", {"src/pc", "src/formats"}, true},
        {"src/pack", {"src/pc", "src/formats"}},
        {"src/assets", {"src/pack", "src/pc", "src/formats"}},
        {"src/output", {"src/formats"}},
        {"src/install", {}},
        {"src/frontends",
         {"src/vpc", "src/pack", "src/pc", "src/formats", "src/output", "src/show"}},
        {"src/app",
         {"src/frontends", "src/vpc", "src/pack", "src/pc", "src/formats", "src/output",
          "src/assets", "src/show", "tools/pack", "src/install"}},
        {"tools/pack",
         {"src/pack", "src/formats", "src/pc", "src/assets", "src/output", "src/dos", "tools/exe",
          "src/install", "src/frontends"}},
        {"tools/pack/importers", {"tools/pack", "src/pack", "src/formats", "src/output"}},
        {"tools/exe", {"src/pack", "src/formats", "src/pc", "src/dos"}},
        {"tests", {"src", "tools"}},
        {"bench", {"src", "tools", "tests/support"}},
    };
    return table;
}

// Where the compiler looks for a quoted include after the including file's own folder.
const std::vector<std::string> kRoots = {"src", "tools/pack", "tools/exe", "tools", "tests"};

bool under(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

const Layer* layerOf(const std::string& path) {
    const Layer* best = nullptr;
    for (const Layer& l : layers()) {
        if (under(path, l.folder) && (!best || l.folder.size() > best->folder.size())) best = &l;
    }
    return best;
}

bool allowed(const Layer& from, const std::string& target) {
    if (under(target, from.folder)) return true;
    for (const std::string& u : from.uses) {
        if (under(target, u)) return true;
    }
    if (from.program) {
        for (const std::string& p : kProgram) {
            if (under(target, p)) return true;
        }
    }
    return false;
}

struct Source {
    std::string path;  // relative to the tree's root
    std::string text;
};

// The problems of the tree at `root`, with `planted` files added to it (or standing in for the
// files of the same name).
std::vector<std::string> violations(const fs::path& root, const std::vector<Source>& planted) {
    std::map<std::string, std::string> files;
    for (const char* top : {"src", "tools", "tests", "bench"}) {
        if (!fs::exists(root / top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path());
            std::stringstream text;
            text << in.rdbuf();
            files[fs::relative(e.path(), root).generic_string()] = text.str();
        }
    }
    for (const Source& s : planted) files[s.path] = s.text;
    auto exists = [&](const std::string& p) { return files.count(p) || fs::exists(root / p); };

    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<std::string> out;
    for (const auto& [path, text] : files) {
        const Layer* from = layerOf(path);
        if (!from) {
            out.push_back(path + ": its folder has no row in the layer table");
            continue;
        }
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string name = m[1];
            std::vector<std::string> candidates = {
                (fs::path(path).parent_path() / name).lexically_normal().generic_string()};
            for (const std::string& r : kRoots) {
                candidates.push_back((fs::path(r) / name).lexically_normal().generic_string());
            }
            auto hit = std::find_if(candidates.begin(), candidates.end(), exists);
            if (hit == candidates.end()) {
                out.push_back(path + " includes \"" + name + "\", which is nowhere in the tree");
            } else if (!allowed(*from, *hit)) {
                out.push_back(path + " includes " + *hit + ": " + from->folder +
                              " may not use that folder");
            }
        }
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

TEST(IncludeGraph, EveryIncludeStaysInsideTheLayerTable) {
    const auto problems = violations(DIALTONE_SOURCE_DIR, {});
    EXPECT_TRUE(problems.empty()) << joined(problems);
}

// Includes planted into the real tree: each must be refused (or taken) with the tree as it is.
TEST(IncludeGraph, PlantedIncludesAreJudgedByTheTable) {
    struct Case {
        const char* file;
        const char* include;
        bool refused;
    };
    const Case cases[] = {
        {"src/frontends/planted.cpp", "music/bank.h", true},
        {"src/vpc/planted.cpp", "show/tick.h", true},
        {"src/vpc/devices/planted.cpp", "pack/show_pack.h", true},
        {"src/pack/planted.cpp", "vpc/machine.h", true},
        {"src/show/planted.cpp", "vpc/machine.h", true},
        {"src/formats/planted.h", "pc/pc.h", true},
        {"src/frontends/live/planted.cpp", "drivers/ctvoice/ctvoice.h", true},
        {"tools/pack/importers/planted.cpp", "frontends/show_run.h", true},
        {"src/frontends/planted.cpp", "nowhere/missing.h", true},
        {"src/frontends/planted.cpp", "vpc/machine.h", false},
        {"src/frontends/planted.cpp", "show/program_image.h", false},
        {"src/music/planted.cpp", "program/data_segment.h", false},
        {"src/music/planted.cpp", "show/tick.h", true},
        {"src/gfx/planted.cpp", "show/sequencer.h", true},
        {"src/voice/planted.cpp", "music/opl.h", true},
        {"src/program/planted.h", "gfx/frame_buffer.h", true},
        {"src/drivers/planted.cpp", "program/data_segment.h", true},
        {"src/show/planted.cpp", "gfx/frame_buffer.h", false},
        {"src/vpc/devices/planted.cpp", "vpc/machine.h", false},
        {"tools/pack/importers/planted.cpp", "pack/show_pack.h", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " -> " + c.include);
        const Source planted{c.file, std::string("#include \"") + c.include + "\"\n"};
        const auto problems = violations(DIALTONE_SOURCE_DIR, {planted});
        const bool named = std::any_of(problems.begin(), problems.end(),
                                       [&](const auto& p) { return p.rfind(c.file, 0) == 0; });
        EXPECT_EQ(named, c.refused) << joined(problems);
    }
}

TEST(IncludeGraph, AFolderWithoutARowIsRefused) {
    const auto problems = violations(DIALTONE_SOURCE_DIR, {{"src/newthing/a.cpp", ""}});
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
        return p.rfind("src/newthing/a.cpp: its folder has no row", 0) == 0;
    })) << joined(problems);
}

}  // namespace
