#include "app/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace app {
namespace {

// A save in place ends with a close after writing; a save by rename moves a file in; a touch
// changes the attributes. A removed folder drops its watch (IN_IGNORED), which counts as a change.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                             IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FolderWatch::FolderWatch() {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error(std::string("cannot watch files: ") + std::strerror(errno));
    }
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::watch(const std::vector<std::filesystem::path>& files) {
    for (const auto& [wd, names] : names_) inotify_rm_watch(fd_, wd);
    names_.clear();
    for (const auto& file : files) {
        std::filesystem::path folder = file.parent_path();
        if (folder.empty()) folder = ".";
        const int wd = inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
        if (wd < 0) continue;  // a folder that is not there yet: its parent's build fails anyway
        names_[wd].insert(file.filename().string());
    }
    changed();  // what happened before now is not news
}

bool FolderWatch::changed() {
    bool any = false;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;  // EAGAIN: nothing more for now
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                any = true;
                continue;
            }
            const auto found = names_.find(e->wd);
            if (found != names_.end() && e->len > 0 && found->second.count(e->name)) any = true;
        }
    }
    return any;
}

}  // namespace app
