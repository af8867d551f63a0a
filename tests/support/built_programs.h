// Where the tests find the built programs, the default pack and the fixture show.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

inline const std::string kDialtone = std::string(DIALTONE_BINARY_DIR) + "/src/app/dialtone";
inline const std::string kPackTool = std::string(DIALTONE_BINARY_DIR) + "/tools/pack/dialtone-pack";
inline const std::filesystem::path kSource = DIALTONE_SOURCE_DIR;
inline const std::filesystem::path kDefaultPack =
    std::filesystem::path(DIALTONE_BINARY_DIR) / "src/assets/default.pack";
// The small show of tests/fixtures: a folder `dialtone-pack build` makes a pack of.
inline const std::filesystem::path kFixture = kSource / "tests/fixtures/tiny-show";

}  // namespace testing_support
