// GENDELAY: the show's wait for the viewer. Waits up to a slide's time in steps
// of 100 ms, ending early when a key is waiting, and meanwhile blinks whatever
// the picture draws in colour 13 (the menu's prompt) unless the show runs
// unattended. Also the driver's globals C, AUTODLAY, AUTOMODE and SKIPWAIT.
#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

int16_t C = 0;
int16_t AUTODLAY = 3200;
int16_t AUTOMODE = 0;
int16_t SKIPWAIT = 0;

namespace {

constexpr int kPromptEntry = 13;
constexpr int kPromptBright = 0x3D;  // light magenta
constexpr int kPromptDim = 0x05;     // magenta

}  // namespace

int GENDELAY(int seconds) {
  if (seconds == 0) seconds = 3200;
  // The turn limit is a 16-bit signed product: a slide time above 3276 seconds
  // makes it negative and the wait ends at once, as on the PC.
  const int16_t limit = static_cast<int16_t>(seconds * 10);
  bool bright = false;
  for (int turn = 1; limit > turn && !KBHIT(); ++turn) {
    delay(100);
    if (turn % 6 == 0 && !AUTOMODE) {
      bright = !bright;
      setpalette(kPromptEntry, bright ? kPromptBright : kPromptDim);
    }
  }
  setpalette(kPromptEntry, kPromptDim);
  return KBHIT() ? GETCHC() : 0;
}
