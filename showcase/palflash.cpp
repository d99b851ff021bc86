// PALFLASH: flashes one palette entry with another entry's target colour,
// a quarter second each way, until a key is pressed or the count runs out.
// Exports PALFLASH. Reads and writes no files.
#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

namespace {

uint8_t target(int index) { return index >= 0 && index < 17 ? EGAP2B[index] : 0; }

}  // namespace

void PALFLASH(int index, int other, int count) {
  const int16_t turns = static_cast<int16_t>(count * 5);
  for (int turn = 0; turn < turns && !KBHIT(); ++turn) {
    setpalette(index, target(other));
    if (!KBHIT()) delay(250);
    setpalette(index, target(index));
    if (!KBHIT()) delay(250);
  }
  // The key is discarded whole: GETCH would take only the 0 of a key without
  // a character (an arrow, PgDn, F1) and leave its scan code waiting.
  if (KBHIT()) GETCHC();
}
