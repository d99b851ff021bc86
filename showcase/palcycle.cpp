// PALCYCLE: runs a highlight through a list of palette entries; SETCYCLE
// starts and ends the colour substitution that prepares such a slide (the
// listed entries take another entry's colour in the target palette itself, so
// that cuts and flips keep it). Exports SETCYCLE and PALCYCLE; PALCYCLE sets
// the driver's SKIPWAIT when a key ends it. Reads and writes no files.
#include <cstring>

#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

namespace {

bool valid(int index) { return index >= 0 && index < 17; }
uint8_t target(int index) { return valid(index) ? EGAP2B[index] : 0; }

}  // namespace

void SETCYCLE(const int16_t* list, int count, int on, int source) {
  if (!on) {
    std::memcpy(EGAP2B, EGAORG, sizeof EGAP2B);
    return;
  }
  std::memcpy(EGAORG, EGAP2B, sizeof EGAORG);
  for (int i = 0; i < count; ++i) {
    setpalette(list[i], target(source));
    if (valid(list[i])) EGAP2B[list[i]] = target(source);
  }
}

void PALCYCLE(const int16_t* list, int count, int delay_ms, int duration, int index_a,
              int index_b, int twice) {
  // A delay of 0 would divide by zero and one above a second gives no pass
  // count at all: both are held to 1..1000 ms.
  const int step_ms = delay_ms < 1 ? 1 : delay_ms > 1000 ? 1000 : delay_ms;
  int16_t passes = static_cast<int16_t>((1000 / step_ms) * duration);
  if (twice) passes = static_cast<int16_t>(passes / 2);
  int16_t counted = 0;
  for (;;) {
    for (int i = 0; i < count && !KBHIT(); ++i) {
      setpalette(list[i], target(index_a));
      delay(static_cast<unsigned>(step_ms));
      setpalette(list[i], target(index_b));
      if (twice) delay(static_cast<unsigned>(step_ms));
    }
    if (KBHIT()) break;
    ++counted;
    if (counted >= passes) break;
  }
  if (KBHIT()) {
    GETCHC();
    SKIPWAIT = 1;
  }
}
