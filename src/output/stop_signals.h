// The signals that ask a run to stop: SIGINT (Ctrl+C), SIGTERM and SIGHUP. The first one only
// sets a flag that the run checks, so that it ends cleanly and finishes its files; a second one
// ends the program at once. SIGPIPE is ignored, so that a write to a pipe nobody reads fails
// with a message instead of killing the program silently.
#pragma once

#include <csignal>

namespace output {

void installStopSignals();

// The signal that asked to stop, 0 while none has.
int stopSignal();
// The flag itself, for a run loop that checks it (non-zero once a stop signal came).
const volatile std::sig_atomic_t* stopFlag();
// The exit status of a run ended by `signal`, as a shell shows it: 128 + signal.
constexpr int exitStatusFor(int signal) {
    return 128 + signal;
}

// Thrown by throwIfStopped() where a program without a run loop checks for a stop.
struct Stopped {
    int signal;
};
void throwIfStopped();

// Called from the signal handler just before a second signal ends the program, or a crash (a
// fault, an abort, a stack run out) does: it must use only async-signal-safe calls (the terminal
// player gives the terminal back there).
void setLastWordsHook(void (*hook)());

// For tests: forget a stop signal that came.
void clearStopSignal();

}  // namespace output
