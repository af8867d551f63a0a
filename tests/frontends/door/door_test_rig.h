// What the door's tests plug it into: a caller that keeps every byte (and may hang up or stop
// reading at a given frame), a wall clock that follows the virtual time, and a small screen that
// obeys the escapes the door may send and refuses every other.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/door/caller_link.h"
#include "frontends/door/door_cells.h"
#include "frontends/door/door_player.h"

namespace door_test {

using frontends::door::Cell;
using frontends::door::CellScreen;

class RecordingLink final : public frontends::door::CallerLink {
  public:
    bool poll(std::vector<uint16_t>& keys) override {
        ++polls;
        if (hangUpAtPoll && polls >= hangUpAtPoll) return false;
        if (keyAtPoll && polls == keyAtPoll) keys.push_back(0x3920);
        for (int i = 0; i < floodPerPoll; ++i) keys.push_back(0x1E61);
        return true;
    }
    bool ready() override { return !(stallFromPoll && polls >= stallFromPoll); }
    void send(std::string_view b) override {
        if (!ready()) ++sentWhileBusy;
        bytes.append(b);
    }
    bool drain(double) override { return true; }

    std::string bytes;
    int polls = 0;
    int hangUpAtPoll = 0;   // 0: never
    int keyAtPoll = 0;      // a Space arrives at this poll (0: none)
    int floodPerPoll = 0;   // keys typed at every poll
    int stallFromPoll = 0;  // the caller stops reading here (0: never)
    int sentWhileBusy = 0;
};

// The wall clock is the virtual time: the door behaves as on a host that keeps up exactly.
class FollowingClock final : public frontends::PaceClock {
  public:
    double now_ms() override { return now * 1000; }
    void sleep_ms(double wait_ms) override { now += wait_ms / 1000; }
    double now = 100;  // seconds
};

// The screen a BBS terminal keeps, fed the door's bytes: CUP, ED 2 and SGR 0/1/5/30-37/40-47
// only; any other escape or control byte fails the test.
class BbsScreen {
  public:
    BbsScreen() { cells.fill(Cell{' ', 0x07}); }

    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = uint8_t(bytes[i]);
            if (b != 0x1B) {
                ASSERT_TRUE(sendable(b)) << "byte " << int(b) << " at " << i;
                ASSERT_LT(row * 80 + column, 2000) << "a character past the screen at " << i;
                cells[size_t(row * 80 + column)] = {b, uint8_t(attribute)};
                if (++column == 80) column = 0, ++row;
                continue;
            }
            ASSERT_LT(i + 1, bytes.size());
            ASSERT_EQ(bytes[i + 1], '[') << "escape without [ at " << i;
            size_t end = i + 2;
            while (end < bytes.size() &&
                   ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
                ++end;
            }
            ASSERT_LT(end, bytes.size());
            const std::string params = bytes.substr(i + 2, end - i - 2);
            std::vector<int> values;
            size_t at = 0;
            while (at <= params.size()) {
                size_t semi = params.find(';', at);
                if (semi == std::string::npos) semi = params.size();
                values.push_back(semi > at ? std::stoi(params.substr(at, semi - at)) : 0);
                at = semi + 1;
            }
            apply(bytes[end], values);
            i = end;
        }
    }

    CellScreen cells{};
    int row = 0, column = 0;
    int attribute = 0x07;

  private:
    // What a terminal shows as a character: not a control it acts on, DEL, or 255 (telnet's IAC).
    static bool sendable(uint8_t b) {
        static constexpr uint8_t kActedOn[] = {0x00, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x0C, 0x0D,
                                               0x0E, 0x0F, 0x11, 0x13, 0x18, 0x1A, 0x7F, 0xFF};
        for (const uint8_t c : kActedOn) {
            if (b == c) return false;
        }
        return true;
    }

    void apply(char final, const std::vector<int>& v) {
        static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        switch (final) {
            case 'H':
                ASSERT_EQ(v.size(), 2u);
                ASSERT_TRUE(v[0] >= 1 && v[0] <= 25 && v[1] >= 1 && v[1] <= 80);
                row = v[0] - 1, column = v[1] - 1;
                break;
            case 'J':
                ASSERT_EQ(v, std::vector<int>{2});
                cells.fill(Cell{' ', uint8_t(attribute & 0x70)});
                break;
            case 'm':
                for (const int code : v) {
                    if (code == 0) {
                        attribute = 0x07;
                    } else if (code == 1) {
                        attribute |= 0x08;
                    } else if (code == 5) {
                        attribute |= 0x80;
                    } else if (code >= 30 && code <= 37) {
                        attribute = (attribute & ~0x07) | kPc[code - 30];
                    } else if (code >= 40 && code <= 47) {
                        attribute = (attribute & ~0x70) | kPc[code - 40] << 4;
                    } else {
                        FAIL() << "SGR " << code;
                    }
                }
                break;
            default:
                FAIL() << "escape ending in " << final;
        }
    }
};

}  // namespace door_test
