#include "app/door_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "frontends/door/door32_drop_file.h"
#include "frontends/door/door_session.h"
#include "frontends/door/fd_caller_link.h"
#include "frontends/door/telnet_server.h"
#include "frontends/host_clock.h"

namespace app {
namespace {

using frontends::door::Door32Drop;

int refuse(const std::string& text) {
    std::fprintf(stderr, "dialtone: %s\n", text.c_str());
    return 2;
}

// One door on descriptors; the line on standard error says how it ended.
int playDoor(int in, int out, bool offer, const pack::ShowPack& show,
             const frontends::RunOptions& options, const frontends::door::DoorSettings& settings) {
    frontends::door::FdCallerLink link(in, out, offer);
    frontends::HostClock clock;
    const auto outcome = frontends::door::runDoor(show, options, link, settings, clock);
    const auto& f = outcome.figures;
    std::fprintf(
        stderr,
        "dialtone: the door ended (%s) after %.1f s: %llu bytes (%.0f a second), %llu of %llu "
        "pictures skipped\n",
        outcome.showEnded ? "the exit screen sent" : outcome.reason.c_str(), f.seconds,
        (unsigned long long)f.bytes, f.seconds > 0 ? double(f.bytes) / f.seconds : 0.0,
        (unsigned long long)f.skipped, (unsigned long long)f.pictures);
    if (outcome.run.result.end == vpc::RunResult::End::loadRefused) {
        return refuse("the show cannot be loaded: " + outcome.run.result.message);
    }
    return 0;
}

}  // namespace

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

int runDoorCommand(const DoorLine& line, const pack::ShowPack& show,
                   const frontends::RunOptions& options) {
    if (int(line.door) + int(!line.door32File.empty()) + int(line.serveTelnetPort >= 0) > 1) {
        return refuse("--door, --door32 and --serve-telnet: give one of them");
    }
    frontends::door::DoorSettings settings;
    settings.baud = line.baud > 0 ? line.baud : frontends::door::kDefaultBaud;
    settings.stop = options.stop;
    settings.startAt = options.startAt;
    if (line.door) return playDoor(0, 1, false, show, options, settings);
    if (!line.door32File.empty()) {
        std::string problem;
        const auto drop = frontends::door::readDoor32(line.door32File, problem);
        if (!drop) return refuse("--door32: " + problem);
        if (drop->comm == Door32Drop::Comm::serial) {
            return refuse("--door32: " + line.door32File +
                          ": line 1 asks for a serial port; the door plays over telnet (2) or "
                          "standard input and output (0)");
        }
        if (line.baud == 0 && drop->speed >= 300) settings.baud = drop->speed;
        settings.timeLimit_s = double(drop->minutesLeft) * 60;
        if (drop->minutesLeft == 0) settings.timeLimit_s = 1;  // no time left: the door ends
        const int in = drop->comm == Door32Drop::Comm::telnet ? drop->handle : 0;
        const int out = drop->comm == Door32Drop::Comm::telnet ? drop->handle : 1;
        if (drop->comm == Door32Drop::Comm::telnet && (in < 0 || ::fcntl(in, F_GETFD) < 0)) {
            return refuse("--door32: " + line.door32File + ": line 2: socket " +
                          std::to_string(drop->handle) + " is not open in this process");
        }
        if (drop->emulation == 0) {
            static const char kNoAnsi[] = "\r\nThis door needs an ANSI terminal.\r\n";
            ssize_t unused = ::write(out, kNoAnsi, sizeof kNoAnsi - 1);
            (void)unused;
            return 0;
        }
        return playDoor(in, out, false, show, options, settings);
    }
    frontends::door::ServeSettings serve;
    serve.address = line.listenAddress;
    serve.port = line.serveTelnetPort;
    serve.maxDoors = line.maxDoors;
    serve.stop = options.stop;
    std::string problem;
    const auto status = frontends::door::serveTelnet(
        serve, [&](int fd) { return playDoor(fd, fd, true, show, options, settings); }, std::cerr,
        problem);
    if (!status) return refuse(problem);
    return *status;
}

}  // namespace app
