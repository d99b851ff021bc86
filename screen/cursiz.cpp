// CURSIZ: the cursor shapes with their 10-entry stack. Exports CURSIZ (push
// and show), RSTCUR (pop and show) and CURCURS (the size in effect). Sizes:
// 0 hidden, 1 underline, 2 half block, in the scan lines of the colour or the
// monochrome adapter. Reads and writes no files.
#include "platform/video.h"
#include "screen/screen.h"

namespace {

constexpr int kDepth = 10;
int16_t sizes[kDepth] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

struct Shape {
  uint8_t start;
  uint8_t end;
};
// Start line 20h hides the cursor.
constexpr Shape kColourShapes[3] = {{0x20, 0}, {6, 7}, {4, 7}};
constexpr Shape kMonoShapes[3] = {{0x20, 0}, {11, 12}, {6, 12}};

void show(int size) {
  if (size < 0 || size > 2) size = 1;  // not a size: the normal underline
  const Shape& shape = platform::video_mode() == 7 ? kMonoShapes[size] : kColourShapes[size];
  platform::set_cursor_shape(shape.start, shape.end);
}

}  // namespace

void CURSIZ(int size) {
  for (int i = kDepth - 1; i > 0; --i) sizes[i] = sizes[i - 1];
  sizes[0] = static_cast<int16_t>(size);
  show(size);
}

void RSTCUR() {
  for (int i = 0; i < kDepth - 1; ++i) sizes[i] = sizes[i + 1];
  show(sizes[0]);
}

int CURCURS() { return sizes[0]; }
