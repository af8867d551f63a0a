#include "site_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "import_error.h"
#include "output/output_file.h"
#include "output/stop_signals.h"
#include "output/terminal_text.h"

namespace packtool {

namespace fs = std::filesystem;

const char* const kSiteListName = "dialtone-site.txt";

std::string checksum(const uint8_t* bytes, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

namespace {

constexpr std::string_view kListHeader = "# dialtone-pack web wrote these files in this folder";

std::string systemError() {
    return std::strerror(errno);
}

struct Listed {
    uint64_t size = 0;
    std::string sum;
};
using SiteList = std::map<std::string, Listed>;

// The folder's list of the tool's own files; nothing when there is none, or it is not the tool's.
std::optional<SiteList> readList(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line.rfind(kListHeader, 0) != 0) return std::nullopt;
    SiteList out;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Listed l;
        std::string name;
        if (fields >> l.size >> l.sum && std::getline(fields >> std::ws, name)) out[name] = l;
    }
    return out;
}

std::string listText(const std::vector<SiteFile>& files) {
    std::string text = std::string(kListHeader) +
                       ":\n# a later run replaces them only while they are as written (size, "
                       "checksum, name);\n# every other file here is left alone.\n";
    for (const SiteFile& f : files) {
        text += std::to_string(f.bytes.size()) + " " + checksum(f.bytes.data(), f.bytes.size()) +
                " " + f.name + "\n";
    }
    return text;
}

std::optional<std::vector<uint8_t>> readFile(const fs::path& file, uint64_t size) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
    return bytes;
}

// Whether the regular file `path` of `size` bytes is one the tool wrote and nobody changed
// since, or holds just what the tool would write now (replacing it loses nothing).
bool isOurs(const fs::path& path, uint64_t size, const Listed* listed,
            const std::vector<uint8_t>* now) {
    if (!(listed && listed->size == size) && !(now && now->size() == size)) return false;
    const auto bytes = readFile(path, size);
    if (!bytes) return false;
    if (listed && checksum(bytes->data(), bytes->size()) == listed->sum) return true;
    return now && *bytes == *now;
}

// What the run will do to an existing folder.
struct Plan {
    std::set<std::string> notCarried;   // names the new folder does not take from the old one
    std::vector<std::string> replaced;  // the sysop's files that --force replaces
    std::vector<std::string> dropped;   // an earlier run's files that are not written now
};

// Refuses what the new folder could not take over whole (a FIFO, a socket, a device).
void checkCarried(const fs::path& dir, const fs::path& shown) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            checkCarried(entry.path(), shown / entry.path().filename());
        } else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            throw ImportError((shown / entry.path().filename()).string(),
                              "is neither a file, a link nor a folder, and cannot be carried into "
                              "the new site folder; nothing was written");
        }
    }
}

Plan planFor(const fs::path& folder, const fs::path& shown, const std::vector<SiteFile>& files,
             bool force) {
    Plan plan;
    const auto oldList = readList(folder / kSiteListName);
    const SiteList none;
    const SiteList& listed = oldList ? *oldList : none;
    std::vector<std::string> foreign;
    auto claim = [&](const std::string& name, const std::vector<uint8_t>* now) {
        plan.notCarried.insert(name);
        struct stat st {};
        if (::lstat((folder / name).c_str(), &st) != 0) return;
        if (!S_ISREG(st.st_mode)) {
            throw ImportError((shown / name).string(),
                              "exists and is not a plain file; nothing was written");
        }
        const auto it = listed.find(name);
        const bool ours = name == kSiteListName
                              ? oldList.has_value()
                              : isOurs(folder / name, uint64_t(st.st_size),
                                       it == listed.end() ? nullptr : &it->second, now);
        if (!ours) (force ? plan.replaced : foreign).push_back(name);
    };
    for (const SiteFile& f : files) claim(f.name, &f.bytes);
    claim(kSiteListName, nullptr);
    if (!foreign.empty()) {
        std::string names;
        for (const std::string& n : foreign) names += (names.empty() ? "" : ", ") + n;
        throw ImportError(shown.string(),
                          "holds " + names +
                              ", which dialtone-pack web did not write (or which changed since "
                              "it did); nothing was written. --force replaces them");
    }
    // An earlier run's files that this one does not write go with the old folder.
    for (const auto& [name, l] : listed) {
        if (plan.notCarried.count(name)) continue;
        struct stat st {};
        if (::lstat((folder / name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            isOurs(folder / name, uint64_t(st.st_size), &l, nullptr)) {
            plan.notCarried.insert(name);
            plan.dropped.push_back(name);
        }
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        struct stat st {};
        if (plan.notCarried.count(name) || ::lstat(entry.path().c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            checkCarried(entry.path(), shown / name);
        else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            checkCarried(folder, shown);
    }
    return plan;
}

// A file of the old folder in the new one: a hard link where the file system makes one, else a
// copy with its mode.
void carryFile(const fs::path& from, const fs::path& to, mode_t mode) {
    if (::link(from.c_str(), to.c_str()) == 0) return;
    std::error_code ec;
    fs::copy_file(from, to, ec);
    if (ec)
        throw ImportError(from.string(), "cannot be carried into the new folder: " + ec.message());
    ::chmod(to.c_str(), mode & 07777);
}

void carry(const fs::path& from, const fs::path& to, const std::set<std::string>& skip) {
    for (const auto& entry : fs::directory_iterator(from)) {
        const std::string name = entry.path().filename();
        if (skip.count(name)) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0) continue;
        const fs::path target = to / name;
        if (S_ISDIR(st.st_mode)) {
            if (::mkdir(target.c_str(), 0700) != 0) {
                throw ImportError(target.string(), "cannot be made: " + systemError());
            }
            carry(entry.path(), target, {});
            ::chmod(target.c_str(), st.st_mode & 07777);
        } else if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            fs::create_symlink(fs::read_symlink(entry.path(), ec), target, ec);
            if (ec) throw ImportError(target.string(), "cannot be made: " + ec.message());
        } else {
            carryFile(entry.path(), target, st.st_mode);
        }
    }
}

// After the swap: what reached the old folder while the new one was made (the sysop's editor
// saving a page, say) moves into the new one rather than going with the old.
void reconcile(const fs::path& old, const fs::path& now, const std::set<std::string>& skip) {
    for (const auto& entry : fs::directory_iterator(old)) {
        const std::string name = entry.path().filename();
        if (skip.count(name)) continue;
        struct stat a {
        }, b{};
        if (::lstat(entry.path().c_str(), &a) != 0) continue;
        const fs::path there = now / name;
        if (::lstat(there.c_str(), &b) != 0) {
            ::rename(entry.path().c_str(), there.c_str());
        } else if (S_ISDIR(a.st_mode) && S_ISDIR(b.st_mode)) {
            reconcile(entry.path(), there, {});
        } else if (S_ISREG(a.st_mode) && (a.st_ino != b.st_ino || a.st_dev != b.st_dev) &&
                   !S_ISDIR(b.st_mode)) {
            ::rename(entry.path().c_str(), there.c_str());
        }
    }
}

void syncFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Runs into one folder take turns: each holds a lock on the folder that holds the site.
class ParentLock {
  public:
    ParentLock(const fs::path& parent, std::ostream& log) {
        fd_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) throw ImportError(parent.string(), "cannot be opened: " + systemError());
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        log << "waiting for another dialtone-pack web writing in "
            << output::printableMessage(parent.string()) << "\n";
        ::flock(fd_, LOCK_EX);
    }
    ~ParentLock() { ::close(fd_); }
    ParentLock(const ParentLock&) = delete;
    ParentLock& operator=(const ParentLock&) = delete;

  private:
    int fd_ = -1;
};

// The folder where the new site is made, beside the old one; removed unless it was swapped in.
class Staging {
  public:
    Staging(const fs::path& parent, const std::string& name) {
        prefix_ = "." + name + ".web-";
        removeStale(parent);
        std::string pattern =
            (parent / (prefix_ + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) {
            throw ImportError(parent.string(), "cannot hold a new folder: " + systemError());
        }
        path_ = pattern;
    }
    ~Staging() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& path() const { return path_; }

  private:
    // What a killed run left beside the folder (its maker is gone) goes.
    void removeStale(const fs::path& parent) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(parent, ec)) {
            const std::string n = entry.path().filename();
            if (n.rfind(prefix_, 0) != 0) continue;
            const long pid = std::atol(n.c_str() + prefix_.size());
            if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) {
                fs::remove_all(entry.path(), ec);
            }
        }
    }
    std::string prefix_;
    fs::path path_;
};

void swapIn(const fs::path& staged, const fs::path& final, bool exists) {
    auto fail = [&](int e) {
        throw ImportError(final.string(),
                          std::string("cannot be put in place: ") + std::strerror(e));
    };
    if (!exists) {
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) {
            return;
        }
        if (errno != EINVAL && errno != ENOSYS) fail(errno);
        if (::access(final.c_str(), F_OK) == 0) fail(EEXIST);
        if (::rename(staged.c_str(), final.c_str()) != 0) fail(errno);
        return;
    }
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, final.c_str(), RENAME_EXCHANGE) == 0) {
        return;
    }
    if (errno != EINVAL && errno != ENOSYS) fail(errno);
    // No exchange on this file system: the old folder aside for a moment, the new one in.
    const fs::path aside = staged.string() + "-old";
    if (::rename(final.c_str(), aside.c_str()) != 0) fail(errno);
    if (::rename(staged.c_str(), final.c_str()) != 0) {
        const int e = errno;
        ::rename(aside.c_str(), final.c_str());
        fail(e);
    }
    ::rename(aside.c_str(), staged.c_str());
}

}  // namespace

void writeSiteFolder(const fs::path& out, const std::vector<SiteFile>& files, bool force,
                     std::ostream& log) {
    if (out.empty()) throw ImportError("web", "the site folder needs a name");
    std::error_code ec;
    // A shell whose working folder is the old site folder stays in the old one, which goes.
    const fs::path cwd = fs::current_path(ec);
    if (ec) {
        throw ImportError("the working folder",
                          "is gone (replaced under this shell? cd . there): " + ec.message());
    }
    fs::path final = fs::absolute(out).lexically_normal();
    if (final.filename().empty()) final = final.parent_path();
    struct stat st {};
    bool exists = false;
    if (::lstat(final.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            final = fs::canonical(final, ec);
            if (ec) throw ImportError(out.string(), "is a link to nowhere; nothing was written");
            ::stat(final.c_str(), &st);
        }
        if (!S_ISDIR(st.st_mode)) {
            throw ImportError(out.string(), "exists and is not a folder; nothing was written");
        }
        exists = true;
    } else if (errno != ENOENT) {
        throw ImportError(out.string(), "cannot be written: " + systemError());
    }
    const fs::path parent = final.parent_path();
    if (parent == final) throw ImportError(out.string(), "cannot be replaced");
    struct stat ps {};
    if (::stat(parent.c_str(), &ps) != 0 || !S_ISDIR(ps.st_mode)) {
        throw ImportError(out.string(), "cannot be made: the folder " + parent.string() +
                                            " does not exist; nothing was written");
    }
    if (::access(parent.c_str(), W_OK) != 0) {
        throw ImportError(out.string(),
                          "cannot be written whole: the new site is made beside it, "
                          "and its folder " +
                              parent.string() + " cannot be written (" + systemError() +
                              "); nothing was written");
    }
    if (exists && st.st_uid != ::geteuid() && ::geteuid() != 0) {
        throw ImportError(out.string(),
                          "belongs to another user: the new site is made beside it "
                          "and swapped in whole, which needs a folder of your own; "
                          "nothing was written");
    }

    ParentLock lock(parent, log);
    exists = ::stat(final.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const Plan plan = exists ? planFor(final, out, files, force) : Plan{};
    output::throwIfStopped();
    Staging staging(parent, final.filename().string());
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(staging.path().c_str(), exists ? st.st_mode & 07777 : 0777 & ~mask);

    std::vector<SiteFile> all = files;
    all.push_back({kSiteListName, {}});
    const std::string list = listText(files);
    all.back().bytes.assign(list.begin(), list.end());
    try {
        for (const SiteFile& f : all) {
            output::throwIfStopped();
            output::writeWholeFile(staging.path() / f.name, f.bytes.data(), f.bytes.size());
        }
    } catch (const output::OutputError& e) {
        // The message names the hidden folder beside the site: name the site instead.
        const std::string what = e.what();
        const size_t colon = what.find(": ");
        throw ImportError(
            out.string(),
            "cannot be written: " + (colon == std::string::npos ? what : what.substr(colon + 2)) +
                "; nothing was changed");
    }
    if (exists) carry(final, staging.path(), plan.notCarried);
    syncFolder(staging.path());
    output::throwIfStopped();

    swapIn(staging.path(), final, exists);
    if (exists) reconcile(staging.path(), final, plan.notCarried);
    syncFolder(parent);

    uint64_t total = 0;
    for (const SiteFile& f : files) {
        log << "  " << f.name << "  " << f.bytes.size() << " bytes\n";
        total += f.bytes.size();
    }
    for (const std::string& name : plan.replaced) {
        log << "replaced " << output::printableMessage((out / name).string())
            << ", which dialtone-pack web had not written "
            << "(--force)\n";
    }
    for (const std::string& name : plan.dropped) {
        log << "removed " << output::printableMessage((out / name).string())
            << " (an earlier run's, no longer a file of "
            << "the page)\n";
    }
    if (exists && (cwd == final || cwd.string().rfind(final.string() + "/", 0) == 0)) {
        log << "note: this shell's working folder was the old site folder: cd . to see the new "
            << "one\n";
    }
    log << "wrote " << output::printableMessage(out.string()) << "/ (" << files.size() << " files, "
        << total << " bytes, and " << kSiteListName
        << ", the list of them): upload the folder as it is; "
        << "the page is its index.html\n";
}

}  // namespace packtool
