// The one temporary folder of the tests: fresh and empty, made by mkdtemp under the system's
// temporary directory, removed with everything in it (read-only parts too) when it goes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fixtures {

class TempDir {
  public:
    explicit TempDir(const std::string& prefix = "dialtone") {
        std::string pattern = std::filesystem::temp_directory_path() / (prefix + "-XXXXXX");
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed: " + pattern);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes `bytes` (any contiguous range of bytes) to `name` in the folder.
    template <typename Bytes>
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path p = path_ / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace fixtures
