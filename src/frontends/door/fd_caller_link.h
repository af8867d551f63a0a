// A caller on file descriptors: standard input and output (a board that runs the door on the
// caller's connection), or one socket (DOOR32.SYS's handle, the preview server's connection).
// Telnet's commands are taken out of the input and the data byte 255 is doubled on the way out.
// Output waits in a buffer of its own only as long as the descriptor does not take it: the door
// sends nothing new until it has gone, so the buffer never holds more than one screen.
#pragma once

#include <string>

#include "frontends/door/caller_link.h"
#include "frontends/door/telnet_input.h"

namespace frontends::door {

class FdCallerLink final : public CallerLink {
  public:
    // `offerOptions`: open the telnet negotiation (the preview server); a board has done it.
    FdCallerLink(int in, int out, bool offerOptions);
    ~FdCallerLink() override;  // gives the descriptors their flags back
    FdCallerLink(const FdCallerLink&) = delete;
    FdCallerLink& operator=(const FdCallerLink&) = delete;

    bool poll(std::vector<uint16_t>& keys) override;
    bool ready() override;
    void send(std::string_view bytes) override;
    bool drain(double timeout_s) override;

    bool gone() const { return gone_; }

  private:
    void flush();

    int in_, out_;
    int outFlags_ = -1;
    TelnetInput telnet_;
    std::string unsent_;
    bool gone_ = false;
};

}  // namespace frontends::door
