// Image size and image copy in the kit's image layout (imagesize, putimage).
// Reads and writes no files.
//
// The image layout is described in egaimage.h.
#include "graphics.h"
#include "platform/gfx/egaimage.h"
#include "kit.h"

using namespace platform::gfx;

unsigned imagesize(int left, int top, int right, int bottom) {
  long width = static_cast<long>(right) - left + 1;
  long height = static_cast<long>(bottom) - top + 1;
  if (width < 1 || height < 1) return 0xFFFF;
  long size = ega::image_bytes(width, height);
  // At the full width of 640, 204 rows give 6 + 4 x 80 x 204 = 65286 and fit; 205 rows give 65606
  // and so 0xFFFF.
  return size < 65536 ? static_cast<unsigned>(size) : 0xFFFF;
}

void putimage(int left, int top, const void* image, int op) {
  if (!image || op < COPY_PUT || op > NOT_PUT) return;
  const uint8_t* data = static_cast<const uint8_t*>(image);
  // Low byte first: 7Fh, 02h is 639, so 640 pixels.
  long width = (data[0] | data[1] << 8) + 1L;
  long height = (data[2] | data[3] << 8) + 1L;
  // Passing this also means width is at most 640, which keeps the writes to colours and out within
  // their rows.
  if (left < 0 || left + width - 1 > kWidth - 1) return;
  Kit& k = kit();
  uint8_t colours[kWidth];
  for (long row = 0; row < height; ++row) {
    long y = top + row;
    // With top = -3, image rows 0 to 2 are skipped and row 3 lands on page row 0.
    if (y < 0) continue;
    if (y >= kHeight) break;
    ega::decode_row(data + 4, width, row, colours);
    uint8_t* out = &k.pages[k.active][y][left];
    for (long x = 0; x < width; ++x) {
      const uint8_t colour = colours[x];
      switch (op) {
        case COPY_PUT: out[x] = colour; break;
        case XOR_PUT: out[x] ^= colour; break;
        case OR_PUT: out[x] |= colour; break;
        case AND_PUT: out[x] &= colour; break;
        // Flips the four index bits: 5 becomes 10.
        case NOT_PUT: out[x] = colour ^ 15; break;
      }
    }
  }
  if (k.active == k.visual) mark_dirty();
}
