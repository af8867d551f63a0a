// dialtone's door options: --door (the caller on standard input and output), --door32 FILE (a
// board's DOOR32.SYS with the caller's socket), --serve-telnet PORT (the preview server), and
// the link's speed.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "frontends/show_run.h"
#include "pack/show_pack.h"

namespace app {

struct DoorLine {
    bool door = false;
    std::string door32File;
    int serveTelnetPort = -1;
    std::string listenAddress = "127.0.0.1";
    long baud = 0;  // 0: the drop file's speed, else a fast telnet link
    int maxDoors = 4;

    bool any() const { return door || !door32File.empty() || serveTelnetPort >= 0; }
};

void addDoorOptions(CLI::App& cli, DoorLine& line);

// Runs the door the options ask for, the machine set up as `options` says; returns the exit
// status (0 whenever the caller got the show, or went away).
int runDoorCommand(const DoorLine& line, const pack::ShowPack& show,
                   const frontends::RunOptions& options);

}  // namespace app
