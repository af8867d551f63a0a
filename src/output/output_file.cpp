#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/durable_files.h"
#include "output/input_registry.h"

namespace output {
namespace {

namespace fs = std::filesystem;

constexpr size_t kBufferBytes = 64 * 1024;

std::string quote(const fs::path& p) {
    return p.string();
}

fs::path folderOf(const fs::path& p) {
    const fs::path parent = p.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Links under /dev and /proc name open files of this process (/dev/stdout, /proc/self/fd/1):
// they are written through, never replaced by a rename that the open file would not see.
bool namesAnOpenFile(const fs::path& p) {
    const std::string s = fs::absolute(p).lexically_normal().string();
    return s.rfind("/dev/", 0) == 0 || s.rfind("/proc/", 0) == 0;
}

// Where a file of this name can be created: its folder exists and may be written to.
std::optional<std::string> checkFolder(const fs::path& file, const fs::path& shown) {
    const fs::path folder = folderOf(file);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return quote(shown) + ": cannot be written: the folder " + quote(folder) +
               (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return quote(shown) + ": cannot be written: " + quote(folder) + " is not a folder";
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        return quote(shown) + ": cannot be written: the folder " + quote(folder) + ": " +
               std::strerror(errno);
    }
    return std::nullopt;
}

struct Plan {
    Target target = Target::replaced;
    fs::path final;
    bool exists = false;
    unsigned mode = 0;
};

// What to do with `path`, or why nothing can be done.
std::optional<std::string> plan(const fs::path& path, Plan& out) {
    if (path.empty()) return std::string("an output file needs a name");
    struct stat st {};
    out.final = path;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return quote(path) + ": cannot be written: " + std::strerror(errno);
        if (path.filename().empty() || path.filename() == "." || path.filename() == "..") {
            return quote(path) + ": is a folder, not a file";
        }
        return checkFolder(path, path);
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && ::stat(path.c_str(), &st) != 0) {
        return quote(path) + ": is a link to " + quote(fs::read_symlink(path)) +
               ", which does not exist; nothing was written";
    }
    if (S_ISREG(st.st_mode) && link && namesAnOpenFile(path)) {
        out.target = Target::writeThrough;
    } else if (S_ISREG(st.st_mode)) {
        if (link) {
            std::error_code ec;
            out.final = fs::canonical(path, ec);
            if (ec) return quote(path) + ": cannot be written: " + ec.message();
        }
        if (auto input = sameAsAnInput(path)) return input;
        out.target = Target::replaced;
        out.exists = true;
        out.mode = unsigned(st.st_mode & 07777);
        if (::access(out.final.c_str(), W_OK) != 0) {
            return quote(path) + ": cannot be written: " + std::strerror(errno);
        }
        return checkFolder(out.final, path);
    } else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        out.target = Target::writeThrough;
    } else if (S_ISDIR(st.st_mode)) {
        return quote(path) + ": is a folder, not a file";
    } else if (S_ISBLK(st.st_mode)) {
        return quote(path) + ": is a disk device; nothing was written to it";
    } else if (S_ISSOCK(st.st_mode)) {
        return quote(path) + ": is a socket, not a file";
    } else {
        return quote(path) + ": is not a file that can be written";
    }
    if (::access(path.c_str(), W_OK) != 0) {
        return quote(path) + ": cannot be written: " + std::strerror(errno);
    }
    return std::nullopt;
}

unsigned creationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

}  // namespace

std::optional<std::string> checkTarget(const fs::path& path) {
    Plan p;
    return plan(path, p);
}

OutputFile::OutputFile(fs::path path) : path_(std::move(path)) {
    Plan p;
    if (auto problem = plan(path_, p)) throw OutputError(*problem);
    target_ = p.target;
    final_ = p.final;
    if (target_ == Target::writeThrough) {
        // A FIFO with nobody reading would block the run before it starts: refuse it instead.
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0 && errno == ENXIO) {
            throw OutputError(quote(path_) + ": is a FIFO that nothing reads; nothing was written");
        }
        if (fd_ < 0) fail("cannot be written", errno);
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::ftruncate(fd_, 0) != 0) fail("cannot be written", errno);
        }
    } else {
        mode_ = p.exists ? p.mode : creationMode();
        // The extension stays last: a writer that picks the format by the name sees the right
        // one (FFmpeg: show.mp4 is written as .show.tmp-a1B2c3.mp4).
        const std::string ext = final_.extension().string();
        const std::string prefix = "." + final_.stem().string() + ".tmp-";
        removeStaleTemporaries(folderOf(final_), prefix, ext);
        std::string pattern = (folderOf(final_) / (prefix + "XXXXXX" + ext)).string();
        fd_ = createLockedFile(pattern, int(ext.size()));
        if (fd_ < 0) fail("cannot be written", errno);
        temporary_ = pattern;
    }
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
    buffer_.reserve(kBufferBytes);
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::fail(const char* what, int error) {
    failed_ = true;
    throw OutputError(quote(path_) + ": " + what + ": " + std::strerror(error));
}

static bool writeAll(int fd, const char* data, size_t bytes, int& error) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        bytes -= size_t(n);
    }
    return true;
}

void OutputFile::flush() {
    if (buffer_.empty()) return;
    int error = 0;
    if (!writeAll(fd_, buffer_.data(), buffer_.size(), error)) fail("cannot write", error);
    buffer_.clear();
}

void OutputFile::write(const void* data, size_t bytes) {
    if (failed_ || fd_ < 0 || finished_) {
        throw OutputError(quote(path_) + ": cannot write: already closed");
    }
    const char* p = static_cast<const char*>(data);
    if (buffer_.size() + bytes > kBufferBytes) {
        flush();
        if (bytes >= kBufferBytes) {
            int error = 0;
            if (!writeAll(fd_, p, bytes, error)) fail("cannot write", error);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + bytes);
}

void OutputFile::writeAt(uint64_t offset, const void* data, size_t bytes) {
    if (!seekable_) throw OutputError(quote(path_) + ": cannot go back in it to write");
    if (finished_) throw OutputError(quote(path_) + ": cannot write: already closed");
    flush();
    const char* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", n < 0 ? errno : EIO);
        p += n;
        offset += uint64_t(n);
        bytes -= size_t(n);
    }
}

void OutputFile::finish() {
    if (fd_ < 0 || finished_) return;
    flush();
    if (temporary_.empty()) {
        // A device or a FIFO: written as it stands, nothing to sync or rename.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("cannot write", errno);
        return;
    }
    if (::fchmod(fd_, mode_t(mode_)) != 0) fail("cannot be written", errno);
    // The bytes reach the disk before the rename can make them the file's.
    if (const int error = syncDescriptor(fd_)) fail("cannot write", error);
    // Still open: the lock says the temporary file is this run's until it is renamed.
    finished_ = true;
}

void OutputFile::commit() {
    if (failed_) throw OutputError(quote(path_) + ": cannot write: an earlier write failed");
    finish();
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), final_.c_str()) != 0) fail("cannot be written", errno);
        temporary_.clear();
        // The rename itself reaches the disk.
        if (const int error = syncFolder(folderOf(final_))) fail("cannot be written", error);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void writeWholeFile(const fs::path& path, const void* bytes, size_t size) {
    OutputFile out(path);
    out.write(bytes, size);
    out.commit();
}

}  // namespace output
