// A tmpfs of a few kilobytes mounted on a folder, for the rows that write onto a full disk.
// Mounting needs the right to (root in a container); without it mounted() is false and the
// test says it left the row out.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testing_support {

class SmallDisk {
  public:
    SmallDisk(const std::filesystem::path& at, const char* size = "16k") : at_(at) {
        std::filesystem::create_directories(at_);
        mounted_ =
            ::mount("tmpfs", at_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return at_; }

  private:
    std::filesystem::path at_;
    bool mounted_ = false;
};

}  // namespace testing_support
