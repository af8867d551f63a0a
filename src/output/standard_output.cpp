/*
 * Pushes out what is still buffered for standard output and turns lost output into a failing
 * status.
 */
#include "output/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace output {

int finishStandardOutput(const char* program, int status) {
    std::cout.flush();
    // Cleared so that an older error is not printed as the reason.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout) && !std::cout.fail()) return status;
    std::fprintf(stderr, "%s: standard output: %s\n", program,
                 error ? std::strerror(error) : "what was printed there was not all written");
    return status != 0 ? status : 2;
}

}  // namespace output
