/*
 * Accepts callers in one loop and forks a child process for each, which runs the door and exits
 * without returning to the loop. The parent's set of child ids serves twice: its size is held
 * against the cap, and at the stop it says whom to signal. Ended children count against the cap
 * until they are reaped, so the loop reaps on each turn and again after an accept.
 */
#include "frontends/door/telnet_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace frontends::door {
namespace {

// The listening socket for an IPv4 or IPv6 address; -1 with `problem` set when there is none.
int listenOn(const ServeSettings& settings, std::string& problem) {
    // Big enough for either family: v4 and v6 are two views of the same bytes, and ss_family later
    // tells which was filled in.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, settings.address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(settings.port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, settings.address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(settings.port));
        length = sizeof *v6;
    } else {
        problem = "--listen: \"" + settings.address + "\" is not an IPv4 or IPv6 address";
        return -1;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(fd, 8) != 0) {
        // Built before the close, which could overwrite errno.
        problem = "--serve-telnet: cannot listen on " + settings.address + " port " +
                  std::to_string(settings.port) + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the kernel, since a setting of port 0 leaves the choice to it.
int boundPort(int fd) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    if (storage.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    }
    return ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

void reap(std::set<pid_t>& doors, bool wait) {
    for (auto it = doors.begin(); it != doors.end();) {
        int status = 0;
        // With WNOHANG a child still running gives 0, not its id, and stays in the set.
        if (::waitpid(*it, &status, wait ? 0 : WNOHANG) == *it) {
            it = doors.erase(it);
        } else {
            ++it;
        }
    }
}

void busy(int fd) {
    static const char kBusy[] = "\r\nAll lines are busy: call again in a few minutes.\r\n";
    // MSG_DONTWAIT keeps a caller who does not read from stalling the loop for everyone else.
    ssize_t unused = ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)unused;
    ::close(fd);
}

}  // namespace

std::optional<int> serveTelnet(const ServeSettings& settings, const std::function<int(int)>& door,
                               std::ostream& log, std::string& problem) {
    const int listener = listenOn(settings, problem);
    if (listener < 0) return std::nullopt;
    log << "dialtone: the door on telnet " << settings.address << " port " << boundPort(listener)
        << ", up to " << settings.maxDoors << " callers at once; Ctrl+C stops" << std::endl;
    std::set<pid_t> doors;
    while (!(settings.stop && *settings.stop)) {
        reap(doors, false);
        pollfd p{listener, POLLIN, 0};
        // The 200 ms timeout bounds how long a quiet listener leaves the stop flag unread; a
        // timeout and an interrupted poll both lead back to it.
        if (::poll(&p, 1, 200) <= 0) continue;
        const int caller = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (caller < 0) continue;
        reap(doors, false);  // a door that has just ended frees its line
        if (int(doors.size()) >= settings.maxDoors) {
            log << "dialtone: a caller turned away: " << doors.size() << " doors running"
                << std::endl;
            busy(caller);
            continue;
        }
        const int on = 1;
        ::setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(listener);
            const int status = door(caller);
            ::shutdown(caller, SHUT_RDWR);
            ::close(caller);
            // _exit skips the usual flush of stdio buffers, so it is done by hand.
            std::fflush(nullptr);
            ::_exit(status);
        }
        ::close(caller);
        // A failed fork gives -1: the caller is dropped and takes no line.
        if (pid > 0) {
            doors.insert(pid);
            log << "dialtone: a caller connected (door " << pid << ")" << std::endl;
        }
    }
    ::close(listener);
    // All are signalled before any is waited for, so the doors wind down side by side.
    for (const pid_t pid : doors) ::kill(pid, SIGTERM);
    reap(doors, true);
    return 0;
}

}  // namespace frontends::door
