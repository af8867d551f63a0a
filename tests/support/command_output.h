// What a shell command printed on standard output and how it ended, for tests that run the
// project's programs and the tools around them.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {

struct CommandRun {
    int status = -1;  // the exit status; -1 when the command could not run or did not exit
    std::string output;
};

inline CommandRun runCommand(const std::string& command) {
    CommandRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string commandOutput(const std::string& command) {
    return runCommand(command).output;
}

// The exit status of a shell command line whose output goes where the test's goes; -1 as above.
inline int commandStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testing_support
