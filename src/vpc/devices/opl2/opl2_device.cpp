#include "vpc/devices/opl2/opl2_device.h"

namespace vpc {

void Opl2Device::advanceTo(Time now) {
    if (now < nextSampleTime()) return;
    const uint64_t due = now / kOplSamplePeriod + 1 - samplesRendered_;
    const size_t start = pending_.size();
    pending_.resize(start + due);
    chip_.generate(pending_.data() + start, due);
    samplesRendered_ += due;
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
        chip_.writeRegister(address_, value);
    }
}

uint8_t Opl2Device::portIn(uint16_t port, Time now) {
    if (port != kAddressPort) return 0xFF;
    advanceTo(now);
    return chip_.status();
}

}  // namespace vpc
