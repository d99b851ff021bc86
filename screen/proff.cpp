// PROFF: printing relative to a movable origin. Exports PROFF, PRAT (PRATV)
// and the origin PXOFF, PYOFF, which the exploding windows set to a window's
// top left corner and the field editor reads. Reads and writes no files.
#include "screen/screen.h"

int16_t PXOFF = 0;
int16_t PYOFF = 0;

void PROFF(int x, int y) {
  PXOFF = static_cast<int16_t>(x);
  PYOFF = static_cast<int16_t>(y);
}

void PRATV(int column, int row, const char* format, const PfArg* args, int count) {
  LOCATE(column + PXOFF, row + PYOFF);
  // Six argument words at most reach the format.
  PRINTFV(format, args, count < 6 ? count : 6);
}
