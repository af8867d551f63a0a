// dialtone's door options: --door (the caller on standard input and output), --door32 FILE (a
// board's DOOR32.SYS with the caller's socket), the link's speed, and --serve-telnet PORT, the
// preview server that runs one door per telnet connection.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "frontends/front_end.h"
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

    // Whether the command line asks for the door or its server; a problem when it asks for two
    // kinds at once.
    bool wantsDoor() const { return door || !door32File.empty() || serveTelnetPort >= 0; }
    std::optional<std::string> problem() const;
};

void addDoorOptions(CLI::App& cli, DoorLine& line);
// The door's part of the front end's request.
void addDoorRequest(const DoorLine& line, frontends::FrontEndRequest& request);

// The preview server until a stop signal; returns the exit status.
int serveTelnetDoors(const DoorLine& line, const pack::ShowPack& show,
                     const frontends::RunOptions& options);

}  // namespace app
