#include "frontends/door/telnet_input.h"

#include "frontends/pc_keys.h"

namespace frontends::door {
namespace {

constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kEsc = 0x1B;
// A terminal's escape sequence longer than this is not one: its bytes count as typed again.
constexpr int kMaxSequence = 16;

std::string command(uint8_t verb, uint8_t option) {
    return {char(kIac), char(verb), char(option)};
}

bool offered(uint8_t option) {
    return option == TelnetInput::kBinary || option == TelnetInput::kEcho ||
           option == TelnetInput::kSuppressGoAhead;
}

void typed(uint8_t c, std::vector<uint16_t>& keys) {
    if (const auto key = biosKeyForTyped(c)) keys.push_back(*key);
}

}  // namespace

std::string TelnetInput::offer() {
    doing_[kBinary] = doing_[kEcho] = doing_[kSuppressGoAhead] = true;
    clientDoing_[kBinary] = clientDoing_[kSuppressGoAhead] = true;
    return command(kWill, kBinary) + command(kDo, kBinary) + command(kWill, kEcho) +
           command(kWill, kSuppressGoAhead) + command(kDo, kSuppressGoAhead);
}

// Answers only what changes an option's state, so that two sides never loop (RFC 854's rule).
void TelnetInput::negotiate(uint8_t verb, uint8_t option, std::string& replies) {
    switch (verb) {
        case kDo:
            if (!offered(option)) {
                replies += command(kWont, option);
            } else if (!doing_[option]) {
                doing_[option] = true;
                replies += command(kWill, option);
            }
            break;
        case kDont:
            if (doing_[option]) {
                doing_[option] = false;
                replies += command(kWont, option);
            }
            break;
        case kWill:
            // The client echoing would show the caller's keys over the picture.
            if (option != kBinary && option != kSuppressGoAhead) {
                replies += command(kDont, option);
            } else if (!clientDoing_[option]) {
                clientDoing_[option] = true;
                replies += command(kDo, option);
            }
            break;
        case kWont:
            if (clientDoing_[option]) {
                clientDoing_[option] = false;
                replies += command(kDont, option);
            }
            break;
        default:
            break;
    }
}

void TelnetInput::dataByte(uint8_t byte, std::vector<uint16_t>& keys) {
    switch (mode_) {
        case Mode::cr:
            mode_ = Mode::data;
            if (byte == '\n' || byte == 0) return;  // CR LF and CR NUL are one Enter
            break;
        case Mode::escape:
            if (byte == '[' || byte == 'O') {
                mode_ = Mode::csi;
                sequenceLength_ = 0;
                return;
            }
            mode_ = Mode::data;
            break;
        case Mode::csi:
            // Parameters and intermediates up to the final byte; nothing of it is a key.
            if (byte >= 0x40 && byte <= 0x7E) mode_ = Mode::data;
            if (++sequenceLength_ < kMaxSequence) return;
            mode_ = Mode::data;
            return;
        default:
            break;
    }
    if (byte == '\r') mode_ = Mode::cr;
    if (byte == kEsc) mode_ = Mode::escape;  // the Esc key itself counts, its sequence not
    typed(byte, keys);
}

void TelnetInput::feed(std::span<const uint8_t> bytes, std::vector<uint16_t>& keys,
                       std::string& replies) {
    for (const uint8_t b : bytes) {
        switch (mode_) {
            case Mode::command:
                if (b == kIac) {  // a doubled IAC is the data byte 255: no key
                    mode_ = afterCommand_;
                } else if (b >= kWill && b <= kDont) {
                    verb_ = b;
                    mode_ = Mode::option;
                } else if (b == kSb) {
                    mode_ = Mode::sub;
                } else {
                    mode_ = afterCommand_;  // NOP, break, AYT and the like: nothing to do
                }
                continue;
            case Mode::option:
                negotiate(verb_, b, replies);
                mode_ = afterCommand_;
                continue;
            case Mode::sub:
                if (b == kIac) mode_ = Mode::subCommand;
                continue;
            case Mode::subCommand:
                mode_ = b == kSe ? afterCommand_ : Mode::sub;
                continue;
            default:
                break;
        }
        if (b == kIac) {
            afterCommand_ = mode_;
            mode_ = Mode::command;
            continue;
        }
        dataByte(b, keys);
    }
}

}  // namespace frontends::door
