// Standard output checked at the end of a run: what a program printed there (an exit screen, a
// pack's check) is part of its result, so a full disk or a closed pipe behind it is an error,
// not a status 0 with the output lost.
#pragma once

namespace output {

// Flushes stdout (and std::cout); when anything printed there was lost, prints
// "PROGRAM: standard output: REASON" on stderr and returns 2 unless `status` already says
// that the run failed. Returns `status` otherwise.
int finishStandardOutput(const char* program, int status);

}  // namespace output
