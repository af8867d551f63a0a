#include "output/stop_signals.h"

#include <signal.h>

#include <cstdlib>
#include <initializer_list>

namespace output {
namespace {

volatile std::sig_atomic_t gStop = 0;
void (*volatile gLastWords)() = nullptr;

void onStop(int signal) {
    if (gStop != 0) {
        if (gLastWords) gLastWords();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    gStop = signal;
}

// A crash (a fault, an abort) while the hook is set: its last words too, then the crash as it
// would have been. It runs on a stack of its own, so that a stack that overflowed can still be
// reported.
void onCrash(int signal) {
    if (void (*hook)() = gLastWords) hook();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void installCrashHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The handler's own stack lives as long as the process, as the handler does.
    alignas(16) static char handlerStack[64 * 1024];
    stack_t stack{};
    stack.ss_size = sizeof handlerStack;
    stack.ss_sp = handlerStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(s, &action, nullptr);
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

int stopSignal() {
    return gStop;
}

const volatile std::sig_atomic_t* stopFlag() {
    return &gStop;
}

void throwIfStopped() {
    if (gStop != 0) throw Stopped{gStop};
}

void setLastWordsHook(void (*hook)()) {
    gLastWords = hook;
    if (hook) installCrashHandlers();
}

void clearStopSignal() {
    gStop = 0;
}

}  // namespace output
