#include "output/durable_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace output {
namespace {

namespace fs = std::filesystem;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Locks a file just made and checks that its name still names it: a cleaner that ran between
// the making and the lock may have taken it for a left-over one.
bool lockAndKeep(int fd, const std::string& path) {
    struct stat mine {
    }, named{};
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
           ::lstat(path.c_str(), &named) == 0 && sameFile(mine, named);
}

bool isTemporaryName(const std::string& name, const std::string& prefix,
                     const std::string& suffix) {
    constexpr size_t kRandom = 6;
    if (name.size() < prefix.size() + kRandom || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + kRandom; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    }
    const std::string rest = name.substr(prefix.size() + kRandom);
    return rest == suffix || rest == suffix + "-old";
}

// Removes `path` when it is this user's and nobody holds its lock.
void removeIfLeftOver(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
    const int flags =
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && sameFile(st, opened) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::error_code ec;
        if (S_ISDIR(st.st_mode)) {
            fs::remove_all(path, ec);
        } else {
            ::unlink(path.c_str());
        }
    }
    ::close(fd);
}

}  // namespace

int syncDescriptor(int fd) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
    return errno;
}

int syncFolder(const fs::path& folder) {
    const fs::path name = folder.empty() ? fs::path(".") : folder;
    const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = syncDescriptor(fd);
    ::close(fd);
    return error;
}

int syncTree(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_symlink(ec) || !(it->is_regular_file(ec) || it->is_directory(ec))) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        const int error = syncDescriptor(fd);
        ::close(fd);
        if (error) return error;
    }
    if (ec) return ec.value();
    return syncFolder(folder);
}

int createLockedFile(std::string& pattern, int suffixLength) {
    const std::string original = pattern;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = original;
        const int fd = ::mkostemps(pattern.data(), suffixLength, O_CLOEXEC);
        if (fd < 0) return -1;
        if (lockAndKeep(fd, pattern)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

int createLockedFolder(std::string& pattern) {
    const std::string original = pattern;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = original;
        if (!::mkdtemp(pattern.data())) return -1;
        const int fd = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return -1;
        if (lockAndKeep(fd, pattern)) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

void removeStaleTemporaries(const fs::path& folder, const std::string& prefix,
                            const std::string& suffix) {
    std::error_code ec;
    const fs::path where = folder.empty() ? fs::path(".") : folder;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        if (isTemporaryName(it->path().filename().string(), prefix, suffix)) {
            removeIfLeftOver(it->path());
        }
    }
}

}  // namespace output
