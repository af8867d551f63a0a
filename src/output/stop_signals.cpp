#include "output/stop_signals.h"

#include <signal.h>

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
}

void clearStopSignal() {
    gStop = 0;
}

}  // namespace output
