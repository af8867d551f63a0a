#include "frontends/door/fd_caller_link.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

namespace frontends::door {
namespace {

// What one poll reads at most: a flood of keys is read a piece a frame, the rest waits in the
// kernel.
constexpr size_t kReadBytes = 512;

}  // namespace

FdCallerLink::FdCallerLink(int in, int out, bool offerOptions) : in_(in), out_(out) {
    // A caller who hangs up makes a write fail with EPIPE, which the door reads as the hang-up,
    // rather than raise the signal that would end the program.
    ::signal(SIGPIPE, SIG_IGN);
    // Writes must never block the show: the descriptor takes what it can, the rest waits here.
    outFlags_ = ::fcntl(out_, F_GETFL);
    if (outFlags_ >= 0) ::fcntl(out_, F_SETFL, outFlags_ | O_NONBLOCK);
    if (offerOptions) {
        unsent_ = telnet_.offer();  // commands: their 255s are IACs, not data to double
        flush();
    }
}

FdCallerLink::~FdCallerLink() {
    if (outFlags_ >= 0) ::fcntl(out_, F_SETFL, outFlags_);
}

bool FdCallerLink::poll(std::vector<uint16_t>& keys) {
    if (gone_) return false;
    pollfd p{in_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buf[kReadBytes];
            const ssize_t n = ::read(in_, buf, sizeof buf);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                gone_ = true;
                return false;
            }
            std::string replies;
            if (n > 0) telnet_.feed({buf, size_t(n)}, keys, replies);
            if (!replies.empty()) unsent_ += replies;  // the answers go before anything else
        } else if (p.revents & POLLNVAL) {
            gone_ = true;
            return false;
        }
    }
    flush();
    return !gone_;
}

bool FdCallerLink::ready() {
    flush();
    return unsent_.empty();
}

void FdCallerLink::send(std::string_view bytes) {
    for (const char c : bytes) {
        unsent_ += c;
        if (uint8_t(c) == 0xFF) unsent_ += c;  // telnet's IAC, doubled as data
    }
    flush();
}

void FdCallerLink::flush() {
    while (!gone_ && !unsent_.empty()) {
        const ssize_t n = ::write(out_, unsent_.data(), unsent_.size());
        if (n > 0) {
            unsent_.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        gone_ = true;  // EPIPE, a reset connection: the caller has hung up
        unsent_.clear();
    }
}

bool FdCallerLink::drain(double timeout_s) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(timeout_s);
    flush();
    while (!gone_ && !unsent_.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) return false;
        pollfd p{out_, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<long long>(left.count(), 100)));
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) gone_ = true;
        flush();
    }
    return !gone_;
}

}  // namespace frontends::door
