// DOOR32.SYS, the drop file a board writes for a door: one value a line, the first eleven lines
// fixed (comm type, handle, speed, board, user record, real name, handle, security level, minutes
// left, emulation, node). The door reads what it uses; lines after these are ignored.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace frontends::door {

struct Door32Drop {
    enum class Comm { local = 0, serial = 1, telnet = 2 };
    Comm comm = Comm::local;
    int handle = -1;       // the socket's descriptor, inherited from the board (telnet)
    long speed = 0;        // the link's speed the board states, bits a second (0: not stated)
    std::string userName;  // the caller's real name
    long minutesLeft = 0;  // the caller's time left on the board
    int emulation = 1;     // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
    int node = 0;
};

// Reads `path`. On a problem returns nothing and sets `problem` to a sentence naming the line.
std::optional<Door32Drop> readDoor32(const std::filesystem::path& path, std::string& problem);

}  // namespace frontends::door
