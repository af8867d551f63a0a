// Standard error pointed at /dev/null for a while: the libraries under SDL print their own
// complaints straight to it (ALSA's lines when there is no card, Wayland's when its socket is
// missing), where the program says what happened in one line of its own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace frontends {

class QuietStderr {
  public:
    QuietStderr() : saved_(::dup(2)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_;
};

}  // namespace frontends
