// Image size and image copy in the kit's image layout (imagesize, putimage).
// Reads and writes no files.
//
// An image, all numbers 16-bit little-endian:
//   0   width - 1, in pixels
//   2   height - 1
//   4   the rows, top to bottom; each row is four plane rows of
//       B = (width + 7) / 8 bytes, planes 3, 2, 1, 0 in that order; plane k
//       holds bit k of each pixel's colour index, the most significant bit of
//       a byte being the leftmost pixel; bits past the width are ignored
//   4 + 4 x B x height   two spare bytes
#include "graphics.h"
#include "kit.h"

using namespace platform::gfx;

unsigned imagesize(int left, int top, int right, int bottom) {
  long width = static_cast<long>(right) - left + 1;
  long height = static_cast<long>(bottom) - top + 1;
  if (width < 1 || height < 1) return 0xFFFF;
  long size = 6 + 4 * ((width + 7) / 8) * height;
  return size < 65536 ? static_cast<unsigned>(size) : 0xFFFF;
}

void putimage(int left, int top, const void* image, int op) {
  if (!image || op < COPY_PUT || op > NOT_PUT) return;
  const uint8_t* data = static_cast<const uint8_t*>(image);
  long width = (data[0] | data[1] << 8) + 1L;
  long height = (data[2] | data[3] << 8) + 1L;
  if (left < 0 || left + width - 1 > kWidth - 1) return;
  long bytes = (width + 7) / 8;
  Kit& k = kit();
  for (long row = 0; row < height; ++row) {
    long y = top + row;
    if (y < 0) continue;
    if (y >= kHeight) break;
    const uint8_t* plane3 = data + 4 + row * 4 * bytes;
    const uint8_t* plane2 = plane3 + bytes;
    const uint8_t* plane1 = plane2 + bytes;
    const uint8_t* plane0 = plane1 + bytes;
    uint8_t* out = &k.pages[k.active][y][left];
    for (long x = 0; x < width; ++x) {
      long byte = x >> 3;
      int bit = 7 - static_cast<int>(x & 7);
      uint8_t colour = static_cast<uint8_t>(((plane3[byte] >> bit) & 1) << 3 |
                                            ((plane2[byte] >> bit) & 1) << 2 |
                                            ((plane1[byte] >> bit) & 1) << 1 |
                                            ((plane0[byte] >> bit) & 1));
      switch (op) {
        case COPY_PUT: out[x] = colour; break;
        case XOR_PUT: out[x] ^= colour; break;
        case OR_PUT: out[x] |= colour; break;
        case AND_PUT: out[x] &= colour; break;
        case NOT_PUT: out[x] = colour ^ 15; break;
      }
    }
  }
  if (k.active == k.visual) mark_dirty();
}
