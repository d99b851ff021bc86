// IMGTEXT: types a slide text table onto the active page in the stroked font,
// one speaker click (OUTCLIK) per visible character; a key pressed meanwhile
// makes the rest come at once, silently, and is kept in the driver's C.
// Exports IMGTEXT, TABSTOP, OUTCLIK and YP. Reads and writes no files.
//
// Text bytes: 80h and above select the drawing colour (byte - 80h), 0Ah ends
// the line (the next starts one font height lower at the same x), 09h moves
// on to the next tab stop (every kTabStop pixels from the line's start: in the
// proportional stroked font blanks cannot line up a column), any other byte is
// a character; a zero byte ends the table. x counts from the picture's left
// edge (column 12), y is a screen row.
#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

int16_t YP = 0;

namespace {
constexpr int kLeftEdge = 12;
}  // namespace

int TABSTOP(int line_x, int at_x) { return line_x + ((at_x - line_x) / kTabStop + 1) * kTabStop; }

void IMGTEXT(int x, int y, const unsigned char* text) {
  if (y >= 0) YP = static_cast<int16_t>(y);
  moveto(x + kLeftEdge, YP);
  for (const unsigned char* p = text; *p; ++p) {
    const unsigned char b = *p;
    if (b >= 0x80) {
      setcolor(b - 0x80);
    } else if (b == 0x0A) {
      YP = static_cast<int16_t>(YP + textheight("A"));
      moveto(x + kLeftEdge, YP);
    } else if (b == 0x09) {
      moveto(TABSTOP(x + kLeftEdge, getx()), YP);
    } else {
      const char one[2] = {static_cast<char>(b), 0};
      outtext(one);
      if (!KBHIT() && b != ' ') OUTCLIK();
    }
  }
  if (KBHIT()) C = static_cast<int16_t>(GETCHC());
}

// 25 ms of a 25 Hz tone, then 25 ms quiet: 50 ms a clicked character.
void OUTCLIK() {
  sound(25);
  delay(25);
  nosound();
  delay(25);
}
