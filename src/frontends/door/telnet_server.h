// The preview server: listens for telnet connections and runs one door per connection, each in a
// process of its own, at most `maxDoors` at once (a caller over the cap is told the lines are busy
// and let go). Ends on a stop signal, ending every door it runs.
#pragma once

#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace frontends::door {

struct ServeSettings {
    std::string address = "127.0.0.1";
    int port = 0;  // 0: any free port (the one taken is printed)
    int maxDoors = 4;
    const volatile std::sig_atomic_t* stop = nullptr;
};

// Runs until a stop. `door` runs in the child with the connection's descriptor and returns its
// exit status. Returns nothing when it could not listen, with `problem` saying why.
std::optional<int> serveTelnet(const ServeSettings& settings, const std::function<int(int)>& door,
                               std::ostream& log, std::string& problem);

}  // namespace frontends::door
