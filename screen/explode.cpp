// EXPLODE: a rectangle of a screen image brought onto the display as a window
// that grows from its centre, 2 columns a side and 1 row top and bottom per
// 10 ms step, with an optional drop shadow. Exports EXPLODE, EXPLODETO,
// NSEXPLOTO, EXPLODELL and the mode EXPLODEM (0: the whole window in one
// step). Sets the print origin (PROFF) to the window's top left corner. Reads
// and writes no files.
//
// Images have the display's layout: 80 cells (character, attribute) per row,
// 160 bytes apart.
#include <cstring>

#include "platform/dos.h"
#include "screen/screen.h"

int16_t EXPLODEM = 1;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// One run of `count` cells from image (x, y) to screen (tox, toy); cells that
// would fall off the screen are not written.
void copy_run(uint8_t* screen, const uint8_t* image, int x, int y, int tox, int toy, int count) {
  if (screen == nullptr || toy < 0 || toy >= kRows || count <= 0) return;
  if (tox < 0) {
    x -= tox;
    count += tox;
    tox = 0;
  }
  if (tox + count > kColumns) count = kColumns - tox;
  if (count <= 0) return;
  std::memcpy(screen + (toy * kColumns + tox) * 2, image + (y * kColumns + x) * 2,
              static_cast<size_t>(count) * 2);
}

// Dim foreground on black, characters kept.
void darken(uint8_t* screen, int column, int row) {
  if (screen == nullptr || column < 0 || column >= kColumns || row < 0 || row >= kRows) return;
  uint8_t& attribute = screen[(row * kColumns + column) * 2 + 1];
  attribute &= 0x07;
}

}  // namespace

void EXPLODELL(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy,
               int shadow) {
  PROFF(tox, toy);
  uint8_t* screen = FRZSEG();
  const int w = x2 - x1 + 1;
  const int h = y2 - y1 + 1;
  const int right = tox + w - 1;
  const int bottom = toy + h - 1;
  const int half_w = (w + 1) / 2;
  const int half_h = (h + 1) / 2;
  const int cx = tox + w / 2;
  const int cy = toy + h / 2;
  const int odd_w = w % 2;
  const int odd_h = h % 2;
  int d = EXPLODEM ? 0 : half_w - 1;
  int e = EXPLODEM ? 0 : half_h - 1;
  while (d != half_w || e != half_h) {
    d = d + 2 < half_w ? d + 2 : half_w;
    e = e + 1 < half_h ? e + 1 : half_h;
    for (int i = 0; i < e; ++i) {
      int upper = cy - e + odd_h + i;
      int lower = cy + i;
      copy_run(screen, image, x1, y1 + i, cx - d + odd_w, upper, d);
      copy_run(screen, image, x2 - d + 1, y1 + i, cx, upper, d);
      copy_run(screen, image, x1, y2 - e + 1 + i, cx - d + odd_w, lower, d);
      copy_run(screen, image, x2 - d + 1, y2 - e + 1 + i, cx, lower, d);
    }
    UNFREZ();
    platform::delay_ms(10);
  }
  if (!shadow) return;
  if (bottom <= 23)
    for (int column = tox + 2; column <= right; ++column) darken(screen, column, bottom + 1);
  if (right <= 78) {
    for (int row = toy + 1; row <= bottom + 1 && row < kRows; ++row) {
      darken(screen, right + 1, row);
      if (right <= 77) darken(screen, right + 2, row);
    }
  }
}

void EXPLODE(const uint8_t* image, int x1, int y1, int x2, int y2) {
  EXPLODELL(image, x1, y1, x2, y2, x1, y1, 1);
}

void EXPLODETO(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy) {
  EXPLODELL(image, x1, y1, x2, y2, tox, toy, 1);
}

void NSEXPLOTO(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy) {
  EXPLODELL(image, x1, y1, x2, y2, tox, toy, 0);
}
