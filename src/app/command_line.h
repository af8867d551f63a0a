// The dialtone command line: every option a user can give, bound to one plain record, with
// the checks that CLI11 runs as it parses (numbers of seconds, whole numbers in a range).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "vpc/profile.h"

namespace app {

struct CommandLine {
    // What kind of run, and the files it writes.
    bool headless = false;
    bool terminal = false;
    bool listProfiles = false;
    std::string traceFile;
    std::string wavFile;
    std::string renderFile;
    int fps = 60;
    std::string size = "1280x960";
    double hold_s = 3;
    bool verbose = false;
    std::string framesDir;
    // The machine and the show.
    std::string profileName = vpc::defaultProfile().name;
    std::vector<double> keys_s;
    std::string dir = ".";
    std::string packFile;
    std::string clock;
    double timeLimit_s = 3600;
    bool timeLimitGiven = false;  // set after parsing: a clip's limit, not the safety net
    double startAt_s = 0;
    bool watch = false;
    // The window and the sound.
    bool mute = false;
    bool noSoundBlaster = false;
    bool fullscreen = false;
    int scale = 0;
};

// Declares every option of dialtone on `cli`, bound to the fields of `line`.
void addOptions(CLI::App& cli, CommandLine& line);

}  // namespace app
