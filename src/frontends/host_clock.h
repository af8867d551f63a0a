// The host's monotonic clock for a pacer: what the live window and the terminal wait on.
#pragma once

#include "frontends/wall_clock_pacer.h"

namespace frontends {

class HostClock final : public PaceClock {
  public:
    double now_ms() override;
    void sleep_ms(double wait_ms) override;
};

}  // namespace frontends
