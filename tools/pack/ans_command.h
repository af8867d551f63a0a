// dialtone-pack ans: the whole show as one ANSI file with a SAUCE record, for boards that only
// display files.
#pragma once

#include <ostream>
#include <string>

#include "command_table.h"

namespace packtool {

struct AnsCommandLine {
    std::string pack;
    std::string out;
    long baud = 115200;
};

// The `ans` subcommand on `app`, for the command table.
Command addAns(CLI::App& app);

int commandAns(const AnsCommandLine& line, std::ostream& log, std::ostream& err);

}  // namespace packtool
