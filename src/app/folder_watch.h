// Tells when one of a set of files changes, through the kernel's inotify: the folders that hold
// the files are watched, not the files, so that an editor that saves by writing a new file and
// renaming it over the old one is seen too; events on other names in those folders are ignored.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace app {

class FolderWatch {
  public:
    FolderWatch();  // throws std::runtime_error when the system refuses a watch
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches these files from now on (and no others). A folder that does not exist is skipped.
    void watch(const std::vector<std::filesystem::path>& files);
    // Whether a watched file was written, replaced, created, removed or renamed since the last
    // call. Does not wait.
    bool changed();

  private:
    int fd_ = -1;
    std::map<int, std::set<std::string>> names_;  // by watch descriptor: the file names in it
};

}  // namespace app
