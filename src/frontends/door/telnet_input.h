// The caller's bytes as the door reads them: telnet commands and option negotiation (IAC
// sequences) taken out and answered, a terminal's escape sequences (arrow and function keys)
// dropped, what is left turned into the keys a PC keyboard would give. The parser keeps no
// buffer: a broken or endless sequence costs nothing but the bytes it spans.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace frontends::door {

class TelnetInput {
  public:
    // The options the door offers and asks for: binary in both directions, echo (the door
    // echoes, so the client does not) and suppress-go-ahead.
    static constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

    // The door's opening offer: WILL and DO binary, WILL echo, WILL and DO suppress-go-ahead.
    // The options offered count as on from here, so that the client's agreement needs no answer.
    std::string offer();

    // Feeds bytes from the caller. Keys go to `keys` as BIOS key words (scan code and
    // character), answers to the client's negotiation to `replies`.
    void feed(std::span<const uint8_t> bytes, std::vector<uint16_t>& keys, std::string& replies);

  private:
    enum class Mode : uint8_t { data, command, option, sub, subCommand, escape, csi, cr };
    void negotiate(uint8_t verb, uint8_t option, std::string& replies);
    void dataByte(uint8_t byte, std::vector<uint16_t>& keys);

    Mode mode_ = Mode::data;
    Mode afterCommand_ = Mode::data;  // where an IAC inside data returns to
    uint8_t verb_ = 0;
    int sequenceLength_ = 0;
    // Per option: whether the door does it (WILL sent and agreed) and the client does (DO).
    bool doing_[256] = {};
    bool clientDoing_[256] = {};
};

}  // namespace frontends::door
