// The default show's OPL2 register writes, each with the sample it lands before, recorded once
// from a headless run's trace. The benchmark replays them; the comparison tool hands them to the
// gate-level judge.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "assets/default_pack.h"
#include "frontends/show_run.h"
#include "vpc/devices/opl2/opl2_device.h"
#include "vpc/dos/time_of_day.h"
#include "vpc/trace.h"

namespace opl2bench {

struct ChipWrite {
    uint64_t sample;  // the write takes effect from this sample on
    uint8_t reg;
    uint8_t value;
};

class ChipWriteRecorder : public vpc::Trace {
  public:
    void event(vpc::Time t, const char* ev, std::initializer_list<Field> fields) override {
        if (std::string_view(ev) != "port_out") return;
        int64_t port = 0, value = 0;
        for (const Field& f : fields) {
            if (std::string_view(f.name) == "port") port = f.number & 0x3FF;
            if (std::string_view(f.name) == "value") value = f.number;
        }
        if (port == vpc::Opl2Device::kAddressPort) {
            address_ = static_cast<uint8_t>(value);
        } else if (port == vpc::Opl2Device::kDataPort) {
            const uint64_t at = vpc::Opl2Device::landingSample(t, last_, writes.empty());
            writes.push_back({at, address_, static_cast<uint8_t>(value)});
            last_ = at;
        }
    }
    std::vector<ChipWrite> writes;
    uint64_t endSample = 0;

  private:
    uint8_t address_ = 0;
    uint64_t last_ = 0;
};

inline const ChipWriteRecorder& showMusic() {
    static const ChipWriteRecorder recorded = [] {
        ChipWriteRecorder r;
        frontends::RunOptions options;
        options.startTicks = vpc::ticksForTimeOfDay(*vpc::parseTimeOfDay("12:00:00.30"));
        options.timeLimit = vpc::fromSeconds(600);
        options.trace = &r;
        const auto run = frontends::runShowOnce(assets::defaultPack(), options);
        r.endSample = run.endTime / vpc::kOplSamplePeriod + 1;
        return r;
    }();
    return recorded;
}

}  // namespace opl2bench
