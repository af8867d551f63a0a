#include "app/door_command.h"

#include <cstdio>
#include <iostream>

#include "frontends/door/door_session.h"
#include "frontends/door/fd_caller_link.h"
#include "frontends/door/telnet_server.h"
#include "frontends/host_clock.h"

namespace app {

std::optional<std::string> DoorLine::problem() const {
    if (int(door) + int(!door32File.empty()) + int(serveTelnetPort >= 0) > 1) {
        return "--door, --door32 and --serve-telnet: give one of them";
    }
    return std::nullopt;
}

void addDoorOptions(CLI::App& cli, DoorLine& line) {
    cli.add_flag("--door", line.door,
                 "play the show to a caller on standard input and output, as a board's door: "
                 "CP437 and BBS ANSI in 80x25, no sound (see docs/door.md)");
    cli.add_option("--door32", line.door32File,
                   "play the show as a door to the caller whose socket a board's DOOR32.SYS "
                   "drop file names")
        ->option_text("FILE");
    cli.add_option("--serve-telnet", line.serveTelnetPort,
                   "serve the door to telnet clients on this port (0: any free port), to try it "
                   "before adding it to a board")
        ->option_text("PORT")
        ->check(CLI::Range(0, 65535));
    cli.add_option("--listen", line.listenAddress,
                   "the address --serve-telnet listens on (default 127.0.0.1: this machine only)")
        ->option_text("ADDR");
    cli.add_option("--baud", line.baud,
                   "the caller's link speed in bits a second, which the door keeps to (default: "
                   "the drop file's, else 1000000)")
        ->option_text("N")
        ->check(CLI::Range(300L, 100'000'000L));
    cli.add_option("--max-doors", line.maxDoors,
                   "how many callers --serve-telnet serves at once (default 4)")
        ->option_text("N")
        ->check(CLI::Range(1, 64));
}

void addDoorRequest(const DoorLine& line, frontends::FrontEndRequest& request) {
    request.door32File = line.door32File;
    request.baud = line.baud;
}

int serveTelnetDoors(const DoorLine& line, const pack::ShowPack& show,
                     const frontends::RunOptions& options) {
    frontends::door::DoorSettings settings;
    settings.baud = line.baud > 0 ? line.baud : frontends::door::kDefaultBaud;
    settings.stop = options.stop;
    settings.startAt = options.startAt;
    frontends::door::ServeSettings serve;
    serve.address = line.listenAddress;
    serve.port = line.serveTelnetPort;
    serve.maxDoors = line.maxDoors;
    serve.stop = options.stop;
    std::string problem;
    const auto status = frontends::door::serveTelnet(
        serve,
        [&](int fd) {
            frontends::door::FdCallerLink link(fd, fd, true);
            frontends::HostClock clock;
            const auto outcome = frontends::door::runDoor(show, options, link, settings, clock);
            frontends::door::reportDoor(outcome, stderr);
            return 0;
        },
        std::cerr, problem);
    if (!status) {
        std::fprintf(stderr, "dialtone: %s\n", problem.c_str());
        return 2;
    }
    return *status;
}

}  // namespace app
