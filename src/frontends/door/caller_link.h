// The door's connection to its caller: bytes out, keys in, and whether the caller is still there.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace frontends::door {

class CallerLink {
  public:
    virtual ~CallerLink() = default;
    // Takes what the caller sent since the last call, as keys. False once the caller is gone.
    virtual bool poll(std::vector<uint16_t>& keys) = 0;
    // False while bytes sent earlier still wait for the link: nothing more should go yet.
    virtual bool ready() = 0;
    virtual void send(std::string_view bytes) = 0;
    // Waits, at most `timeout_s`, until every byte has gone. False when the caller is gone.
    virtual bool drain(double timeout_s) = 0;
};

}  // namespace frontends::door
