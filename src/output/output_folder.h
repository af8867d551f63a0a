// A folder of files a user asked for (--frames DIR, unpack DIR), made whole in a temporary
// folder beside the target and swapped into place by commit(). A target that already exists
// is replaced only when `mayReplace` accepts what it holds (an empty folder always is); it is
// never merged with, so no old file is left beside new ones. Never committed, it leaves
// nothing behind. Its files reach the disk before the swap, the swap itself after it; the
// left-over temporary folders of a killed run at the same target are removed, and a folder that
// holds one of the run's inputs is not replaced.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace output {

// Whether an existing folder may be replaced; `why` says what it must hold otherwise, for the
// message ("holds files other than ...").
struct FolderRule {
    std::function<bool(const std::filesystem::path& existing)> mayReplace;
    std::string why;
};

bool isEmptyFolder(const std::filesystem::path& folder);

// Whether the folder can be made at `path`, creating nothing; the message when not.
std::optional<std::string> checkFolderTarget(const std::filesystem::path& path,
                                             const FolderRule& rule);

class OutputFolder {
  public:
    OutputFolder(std::filesystem::path path, FolderRule rule);  // throws OutputError
    ~OutputFolder();  // without commit(): the temporary folder and all in it are removed
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Where the files go until commit().
    const std::filesystem::path& building() const { return temporary_; }
    const std::filesystem::path& path() const { return path_; }
    // Writes one file of the folder, `name` inside building(), all at once; throws OutputError
    // naming it by where it will end up. (The folder is made whole as one, so its files need no
    // temporary file of their own.)
    void writeFile(const std::string& name, const void* bytes, size_t size);
    void commit();  // throws OutputError

  private:
    std::filesystem::path path_;
    std::filesystem::path final_;
    std::filesystem::path temporary_;
    int lock_ = -1;  // holds the temporary folder's lock until it is in place or removed
    bool exists_ = false;
};

}  // namespace output
