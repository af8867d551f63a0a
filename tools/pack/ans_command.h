// dialtone-pack ans: the whole show as one ANSI file with a SAUCE record, for boards that only
// display files.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <ostream>

namespace packtool {

struct AnsCommandLine {
    std::string pack;
    std::string out;
    long baud = 115200;
};

// Declares the `ans` subcommand on `app`, bound to `line`.
CLI::App* addAnsCommand(CLI::App& app, AnsCommandLine& line);

int commandAns(const AnsCommandLine& line, std::ostream& log, std::ostream& err);

}  // namespace packtool
