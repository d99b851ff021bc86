// The EGA palette formula and the image row decoder (see egaimage.h).
// Reads and writes no files.
#include "platform/gfx/egaimage.h"

namespace ega {

// For example, 14h has bits 2 and 4 set: red is 2 x 55h, green 1 x 55h and blue 0, giving AA5500h.
uint32_t rgb(int value) {
  auto level = [value](int strong, int weak) -> uint32_t {
    return static_cast<uint32_t>(2 * ((value >> strong) & 1) + ((value >> weak) & 1)) * 0x55u;
  };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

void decode_row(const uint8_t* rows, long width, long row, uint8_t* out) {
  const long bytes = plane_bytes(width);
  // A row takes four plane rows, so at width 640 (80 bytes each) row 2 starts at byte 640.
  const uint8_t* plane3 = rows + row * 4 * bytes;
  const uint8_t* plane2 = plane3 + bytes;
  const uint8_t* plane1 = plane2 + bytes;
  const uint8_t* plane0 = plane1 + bytes;
  for (long x = 0; x < width; ++x) {
    const long byte = x >> 3;
    // Pixel 10 is in byte 1, at bit 7 - 2 = 5.
    const int bit = 7 - static_cast<int>(x & 7);
    out[x] = static_cast<uint8_t>(((plane3[byte] >> bit) & 1) << 3 | ((plane2[byte] >> bit) & 1) << 2 |
                                  ((plane1[byte] >> bit) & 1) << 1 | ((plane0[byte] >> bit) & 1));
  }
}

}  // namespace ega
