#include "output/output_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/durable_files.h"
#include "output/input_registry.h"
#include "output/output_file.h"

namespace output {
namespace {

namespace fs = std::filesystem;

struct Plan {
    fs::path final;
    bool exists = false;
};

std::optional<std::string> plan(const fs::path& path, const FolderRule& rule, Plan& out) {
    if (path.empty()) return std::string("an output folder needs a name");
    out.final = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return path.string() + ": cannot be written: " + std::strerror(errno);
        fs::path parent = path.lexically_normal().parent_path();
        if (parent.empty()) parent = ".";
        struct stat ps {};
        if (::stat(parent.c_str(), &ps) != 0 || !S_ISDIR(ps.st_mode)) {
            return path.string() + ": cannot be made: the folder " + parent.string() +
                   " does not exist";
        }
        if (::access(parent.c_str(), W_OK) != 0) {
            return path.string() + ": cannot be made: the folder " + parent.string() + ": " +
                   std::strerror(errno);
        }
        return std::nullopt;
    }
    if (S_ISLNK(st.st_mode)) {
        if (::stat(path.c_str(), &st) != 0) {
            return path.string() + ": is a link to " + fs::read_symlink(path).string() +
                   ", which does not exist; nothing was written";
        }
        std::error_code ec;
        out.final = fs::canonical(path, ec);
        if (ec) return path.string() + ": cannot be written: " + ec.message();
    }
    if (!S_ISDIR(st.st_mode)) return path.string() + ": is not a folder";
    out.final = fs::absolute(out.final).lexically_normal();
    if (out.final.filename().empty()) out.final = out.final.parent_path();
    if (out.final.parent_path() == out.final) return path.string() + ": cannot be replaced";
    out.exists = true;
    if (auto input = holdsAnInput(out.final)) return input;
    if (!isEmptyFolder(out.final) && !(rule.mayReplace && rule.mayReplace(out.final))) {
        return path.string() + ": " + rule.why + "; nothing was written";
    }
    const fs::path parent = out.final.parent_path();
    if (::access(parent.c_str(), W_OK) != 0) {
        return path.string() + ": cannot be replaced: the folder " + parent.string() + ": " +
               std::strerror(errno);
    }
    return std::nullopt;
}

}  // namespace

bool isEmptyFolder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec;
}

std::optional<std::string> checkFolderTarget(const fs::path& path, const FolderRule& rule) {
    Plan p;
    return plan(path, rule, p);
}

OutputFolder::OutputFolder(fs::path path, FolderRule rule) : path_(std::move(path)) {
    Plan p;
    if (auto problem = plan(path_, rule, p)) throw OutputError(*problem);
    final_ = p.final.lexically_normal();
    if (final_.filename().empty()) final_ = final_.parent_path();
    exists_ = p.exists;
    fs::path parent = final_.parent_path();
    if (parent.empty()) parent = ".";
    const std::string prefix = "." + final_.filename().string() + ".tmp-";
    removeStaleTemporaries(parent, prefix, "");
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    lock_ = createLockedFolder(pattern);
    if (lock_ < 0) throw OutputError(path_.string() + ": cannot be made: " + std::strerror(errno));
    temporary_ = pattern;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary_.c_str(), 0777 & ~mask);
}

OutputFolder::~OutputFolder() {
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove_all(temporary_, ec);
    }
    if (lock_ >= 0) ::close(lock_);
}

void OutputFolder::writeFile(const std::string& name, const void* bytes, size_t size) {
    const fs::path file = temporary_ / name;
    auto fail = [&](int error) {
        throw OutputError((path_ / name).string() + ": cannot write: " + std::strerror(error));
    };
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const int fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 & ~mask);
    if (fd < 0) fail(errno);
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(fd);
            fail(error);
        }
        p += n;
        size -= size_t(n);
    }
    if (::close(fd) != 0) fail(errno);
}

void OutputFolder::commit() {
    if (temporary_.empty()) return;
    auto fail = [&](int error) {
        throw OutputError(path_.string() + ": cannot be put in place: " + std::strerror(error));
    };
    // Every file written in the folder reaches the disk, and the folder's own entries, before
    // the swap can make them the target's.
    if (const int error = syncTree(temporary_)) fail(error);
    const fs::path parent = final_.parent_path().empty() ? fs::path(".") : final_.parent_path();
    auto synced = [&] {
        if (const int error = syncFolder(parent)) fail(error);
    };
    if (!exists_) {
        if (::rename(temporary_.c_str(), final_.c_str()) != 0) fail(errno);
        temporary_.clear();
        synced();
        return;
    }
    // The old folder and the new change places in one step; the old one is then removed.
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, final_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) fail(errno);
        // No exchange on this file system: the old folder aside, the new one in.
        const fs::path aside = temporary_.string() + "-old";
        if (::rename(final_.c_str(), aside.c_str()) != 0) fail(errno);
        if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
            const int e = errno;
            ::rename(aside.c_str(), final_.c_str());
            fail(e);
        }
        temporary_ = aside;
    }
    synced();
    std::error_code ec;
    fs::remove_all(temporary_, ec);
    temporary_.clear();
}

}  // namespace output
