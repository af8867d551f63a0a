// A pack given on the command line is checked as the built-in one is, before the machine starts.
#include "frontends/pack_file_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "assets/default_pack.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(PackFileLoad, TheBuiltInPackLoadsAndDamagedOnesAreRefusedWithTheirFileNamed) {
    const fixtures::TempDir temp("dialtone-packload");
    const fs::path& dir = temp.path();
    const auto file = assets::defaultPackFile();
    auto write = [&](const std::string& name, size_t keep, int flipAt) {
        std::vector<uint8_t> bytes(file.begin(), file.begin() + long(keep));
        if (flipAt >= 0) bytes[size_t(flipAt)] ^= 0xFF;
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return (dir / name).string();
    };
    pack::ShowPack loaded;
    EXPECT_EQ(frontends::loadPackFile(write("good.pack", file.size(), -1), loaded), std::nullopt);
    EXPECT_EQ(loaded.title, assets::defaultPack().title);
    EXPECT_EQ(loaded.blocks, assets::defaultPack().blocks);

    struct Case {
        std::string name;
        size_t keep;
        int flipAt;
    };
    const Case bad[] = {{"truncated.pack", file.size() / 2, -1},
                        {"empty.pack", 0, -1},
                        {"magic.pack", file.size(), 0}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        pack::ShowPack p;
        const auto error = frontends::loadPackFile(write(c.name, c.keep, c.flipAt), p);
        EXPECT_TRUE(error.has_value());
        if (!error) continue;
        EXPECT_NE(error->find(c.name), std::string::npos) << *error;
    }
    pack::ShowPack p;
    EXPECT_TRUE(frontends::loadPackFile((dir / "missing.pack").string(), p).has_value());
}

}  // namespace
