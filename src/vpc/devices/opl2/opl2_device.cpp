#include "vpc/devices/opl2/opl2_device.h"

#include <algorithm>

namespace vpc {

// Renders samples up to `end` (not included), applying each waiting write before its sample.
void Opl2Device::renderTo(uint64_t end) {
    while (samplesRendered_ < end) {
        while (!waiting_.empty() && waiting_.front().sample <= samplesRendered_) {
            chip_.writeRegister(waiting_.front().reg, waiting_.front().value);
            waiting_.pop_front();
        }
        const uint64_t stop =
            waiting_.empty() ? end : std::min<uint64_t>(end, waiting_.front().sample);
        const size_t start = pending_.size();
        pending_.resize(start + (stop - samplesRendered_));
        chip_.generate(pending_.data() + start, stop - samplesRendered_);
        samplesRendered_ = stop;
    }
}

void Opl2Device::advanceTo(Time now) {
    if (now < nextSampleTime()) return;
    renderTo(now / kOplSamplePeriod + 1);
}

void Opl2Device::takeSamples(std::vector<int16_t>& out) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void Opl2Device::portOut(uint16_t port, uint8_t value, Time now) {
    if (port == kAddressPort) {
        address_ = value;
    } else if (port == kDataPort) {
        advanceTo(now);
        lastLanding_ = landingSample(now, lastLanding_, !anyWrite_);
        anyWrite_ = true;
        if (lastLanding_ <= samplesRendered_ && waiting_.empty()) {
            chip_.writeRegister(address_, value);
        } else {
            waiting_.push_back({lastLanding_, address_, value});
        }
    }
}

uint8_t Opl2Device::portIn(uint16_t port, Time now) {
    if (port != kAddressPort) return 0xFF;
    advanceTo(now);
    return chip_.status();
}

}  // namespace vpc
