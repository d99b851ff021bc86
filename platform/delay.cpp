// The run-time library's millisecond wait and the PC bell: delay_ms waits on
// the monotonic clock in slices of a frame, letting the presenter draw and
// the key sources take what arrives (without a terminal it does not wait);
// bell sounds the terminal's bell (silent while graphics own the display).
#include <time.h>

#include "platform/dos.h"
#include "platform/presenter.h"
#include "platform/video.h"

namespace platform {
namespace {

long long now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

void delay_ms(unsigned milliseconds) {
  const long long deadline = now_ns() + static_cast<long long>(milliseconds) * 1'000'000;
  present();
  // With nothing drawn (no terminal: cron, a pipe) a wait only paces what
  // nobody sees, such as a window's explosion: the keys are still taken, the
  // time is not spent.
  if (!graphics_active() && !presenter().draws()) {
    poll_keys();
    return;
  }
  for (;;) {
    poll_keys();
    long long left = deadline - now_ns();
    if (left <= 0) break;
    timespec nap{0, static_cast<long>(left < kFrameNs ? left : kFrameNs)};
    nanosleep(&nap, nullptr);
    present_lazily();
  }
}

void bell() {
  if (graphics_active()) return;
  presenter().bell();
}

}  // namespace platform
