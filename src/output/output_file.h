// One file a user asked for, written whole or not at all. A target that is absent or a regular
// file is written to a temporary file beside it and renamed into place by commit(); a target
// that is a character device or a FIFO (/dev/null, /dev/stdout, a pipe) is written through as it
// is; anything else (a folder, a socket, a disk, a link to nothing) is refused. A link to a
// regular file keeps the link: the file it names is replaced. Every write and the close are
// checked; the first failure throws OutputError naming the file and the reason, and an output
// that was never committed leaves nothing behind. A replaced file is synced before its rename
// and its folder after it; a target that is one of the run's inputs is refused; the left-over
// temporary files of a killed run at the same target are removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace output {

// "PATH: reason", ready to print after the program's name.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How a target will be written.
enum class Target {
    replaced,      // absent or a regular file: a temporary file renamed into place
    writeThrough,  // a character device or a FIFO, written as it stands
};

// What stands at `path` and whether it can be written, creating and opening nothing. Returns
// the message ("PATH: reason") when it cannot.
std::optional<std::string> checkTarget(const std::filesystem::path& path);

class OutputFile {
  public:
    // Opens the target as checkTarget describes; throws OutputError.
    explicit OutputFile(std::filesystem::path path);
    ~OutputFile();  // without commit(): the temporary file is removed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const void* data, size_t bytes);  // buffered
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Whether writeAt() can go back (a file can, a FIFO cannot).
    bool seekable() const { return seekable_; }
    // Writes at `offset` after what is buffered, leaving the end where it is.
    void writeAt(uint64_t offset, const void* data, size_t bytes);
    // Writes what is buffered and closes, leaving the file where it is written until
    // commit(), so that several files can all be made whole before any is renamed into place.
    // Throws OutputError.
    void finish();
    // finish(), then renames into place. Throws OutputError.
    void commit();

    const std::filesystem::path& path() const { return path_; }
    // Where the bytes go until commit(), for a writer that opens files by name (FFmpeg): the
    // temporary file, or the device or FIFO itself. Such a writer must not be mixed with
    // write().
    const std::filesystem::path& writingPath() const {
        return temporary_.empty() ? path_ : temporary_;
    }
    Target target() const { return target_; }

  private:
    void flush();
    [[noreturn]] void fail(const char* what, int error);
    void discard() noexcept;

    std::filesystem::path path_;       // as the user named it
    std::filesystem::path final_;      // where the file ends up (a link's target)
    std::filesystem::path temporary_;  // empty when written through
    Target target_ = Target::replaced;
    int fd_ = -1;
    unsigned mode_ = 0644;
    bool seekable_ = false;
    bool failed_ = false;
    bool finished_ = false;  // synced, waiting for commit()
    std::vector<char> buffer_;
};

// Writes `bytes` to `path` whole: an OutputFile written and committed at once.
void writeWholeFile(const std::filesystem::path& path, const void* bytes, size_t size);
inline void writeWholeFile(const std::filesystem::path& path, std::string_view text) {
    writeWholeFile(path, text.data(), text.size());
}

}  // namespace output
