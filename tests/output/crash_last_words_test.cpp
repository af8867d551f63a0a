// A program that dies of a crash while the terminal player holds the terminal still gives it
// back: the last-words hook runs for a fault, an abort and a stack run out (on a stack of its
// own), and the process then dies of the same signal, as it would have.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "output/stop_signals.h"

namespace {

int gWords = -1;  // the pipe the child's last words go to

void lastWords() {
    const char said[] = "cursor shown";
    ssize_t unused = ::write(gWords, said, sizeof said - 1);
    (void)unused;
}

#if defined(__SANITIZE_ADDRESS__)
#define DIALTONE_SANITIZED_STACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIALTONE_SANITIZED_STACK 1
#endif
#endif
#ifndef DIALTONE_SANITIZED_STACK
// Recurses until the stack runs out; the volatile array keeps each frame.
int deeper(int n) {
    if (n < 0) return 0;  // never: n only grows, and the stack runs out long before it wraps
    volatile char frame[1024];
    frame[0] = char(n);
    return deeper(n + 1) + frame[0];
}
#endif

struct Crash {
    const char* name;
    std::function<void()> crash;
    int signal;
};

TEST(CrashLastWords, TheHookRunsBeforeTheCrashEndsTheProgram) {
    std::vector<Crash> crashes = {
        {"abort", [] { std::abort(); }, SIGABRT},
        {"bad address", [] { ::raise(SIGSEGV); }, SIGSEGV},
        {"bus error", [] { ::raise(SIGBUS); }, SIGBUS},
    };
#ifndef DIALTONE_SANITIZED_STACK
    // (AddressSanitizer reports a stack run out itself, on its own stack.)
    crashes.push_back({"stack run out", [] { std::exit(deeper(0)); }, SIGSEGV});
#endif
    for (const Crash& c : crashes) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            gWords = fds[1];
            output::setLastWordsHook(lastWords);
            c.crash();
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string heard;
        char buf[64];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) heard.append(buf, size_t(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(heard, "cursor shown");
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

}  // namespace
