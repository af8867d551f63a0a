// The VGA as the show uses it: modes 13h (320x200, 256 colours) and 03h (80x25 colour text),
// the DAC with its write-index state machine, and the input status register with the vertical
// retrace of every 70.086 Hz frame.
//
//   port 0x3C8  DAC write index: the next 0x3C9 writes go to this register, red first
//   port 0x3C9  DAC data: red, green, blue (6 bits each); after blue the index moves on
//   port 0x3C7  DAC read index;  0x3C9 reads return red, green, blue of it
//   port 0x3DA  input status 1:  bit 3 vertical retrace, bit 0 display disabled (blanking)
//
// Frame timing: 449 lines of 800 dots at 25.175 MHz. The machine's frame events fall at the
// start of each vertical retrace, which lasts two lines; the picture is taken there.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vpc/devices/port_device.h"
#include "vpc/memory.h"
#include "vpc/time.h"
#include "vpc/trace.h"

namespace vpc {

class Vga : public PortDevice {
  public:
    static constexpr int kLinesPerFrame = 449;
    static constexpr int kRetraceLines = 2;
    static constexpr int kBlankLinesBefore = 12;  // blanking starts 12 lines before the retrace
    static constexpr int kBlankLinesAfter = 37;
    // The start of frame n's vertical retrace.
    static Time frameTime(uint64_t n);
    static Time lineTime(uint64_t lines);
    // The frame whose retrace starts at or after t.
    static uint64_t frameAtOrAfter(Time t);

    explicit Vga(Memory& memory);

    void setMode(uint8_t mode);  // clears video memory and loads the mode's standard palette
    uint8_t mode() const { return mode_; }

    void portOut(uint16_t port, uint8_t value, Time now) override;
    uint8_t portIn(uint16_t port, Time now) override;
    // Writes to the DAC's data port come in bursts (a palette load is 768): the VGA traces each
    // burst as one "dac_write" line, from its first write until closeDacBurst.
    bool tracesOwnWrites(uint16_t port) const override { return port == kDacData; }
    // Ends the burst in progress, if any, writing its line to `trace` when there is one: before
    // any other line of the trace, and at the end of a run.
    void closeDacBurst(Trace* trace);
    // Input status 1 keeps its bits between the frame's and the line's edges; reading it changes
    // nothing. Other ports promise nothing.
    Time steadyUntil(uint16_t port, uint8_t mask, Time now) override;

    // The BIOS's set-block-of-DAC-registers service.
    void setDacBlock(uint16_t first, uint16_t count, const uint8_t* rgb);
    const std::array<uint8_t, 768>& dac() const { return dac_; }
    uint8_t dacWriteIndex() const { return writeIndex_; }

    // Anything that can change the picture marks it; the frame event then hashes it again.
    void markChanged() { changed_ = true; }
    bool takeChanged() {
        bool c = changed_;
        changed_ = false;
        return c;
    }
    // A hash of the picture as displayed: the RGB of every pixel in mode 13h; in text mode the
    // 4,000 bytes of cells and the RGB of the 16 text colours.
    uint64_t pictureHash() const;
    // Whether the bytes the picture is made of (the mode, the DAC and the mode's video memory)
    // differ from those at the last call, keeping a copy: a copy costs far less than a hash,
    // and a picture whose bytes did not change has the same hash.
    bool takeBytesChanged();

    // The DAC entry a text attribute colour (0-15) shows, through the attribute controller.
    static uint8_t textColourRegister(int colour);

  private:
    static constexpr uint16_t kDacData = 0x3C9;
    struct DacBurst {
        bool open = false;
        Time t = 0;
        int first = 0;
        int bytes = 0;
    };
    DacBurst dacBurst_;

    // Input status 1 (port 0x3DA) at `now`.
    uint8_t inputStatus(Time now);
    // Brings the frame and line that `now` falls in up to date.
    void followBeam(Time now);

    // The frame whose retrace began last, from its start to the next one's. A program polls the
    // status many times a frame; the boundaries are worked out once a frame, the lengths once.
    struct FramePeriod {
        uint64_t frame = 0;
        Time start = 0;
        Time next = 0;
    };
    FramePeriod period_;
    // The scan line of that frame that `now` fell in at the last poll, up to the next line or the
    // next frame, whichever comes first: a poll within it needs no division.
    Time lineStart_ = 0, lineEnd_ = 0;
    Time line_ = 0, lineVisible_ = 0, retrace_ = 0, blankBefore_ = 0, blankAfter_ = 0;

    Memory& memory_;
    uint8_t mode_ = 0x03;
    std::array<uint8_t, 768> dac_{};
    uint8_t writeIndex_ = 0;
    uint8_t writeComponent_ = 0;
    uint8_t readIndex_ = 0;
    uint8_t readComponent_ = 0;
    bool changed_ = true;
    std::vector<uint8_t> lastBytes_;  // the mode, the DAC, the video memory
};

}  // namespace vpc
