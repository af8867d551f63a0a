// How a run of a program ends, and how the machine leaves the program's code when it does.
//
// The program is ordinary host code that calls pc.h. When it terminates (pc::dosTerminate), the
// time limit falls due, or a front end switches the machine off (a sink throws PowerOff, see
// vpc/sinks.h), the machine leaves the program from inside the pc.h call it is making by
// throwing ProgramEnd, which unwinds the program's stack like the real machine abandons it.
// Machine::run catches it and returns the RunResult it carries; a program that returns from its
// main ends as if it exited with 0. Program code must let ProgramEnd pass: a catch (...) that
// swallows it would keep running a program that has ended.
#pragma once

#include <string>

namespace vpc {

struct RunResult {
    enum class End { exited, poweredOff, timeLimit, loadRefused };
    End end = End::exited;
    int returnCode = 0;   // the program's exit code; 2 when the load was refused
    std::string message;  // why a load was refused
};

struct ProgramEnd {
    RunResult result;
};

}  // namespace vpc
