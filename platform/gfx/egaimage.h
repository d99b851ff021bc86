// The EGA's colours and the kit's image layout, shared by the graphics kit
// and the picture tools: one formula for the colour of a palette value, one
// size rule and one decoder of a row of plane bits. Plain data, no display.
//
// A palette value is 6 bits: bit 0 blue, 1 green, 2 red (the strong
// components, 2/3), bit 3 weak blue, 4 weak green, 5 weak red (1/3); each
// channel is (2 x strong + weak) x 55h: 00h, 55h, AAh or FFh.
//
// An image, all numbers 16-bit little-endian:
//   0   width - 1, in pixels
//   2   height - 1
//   4   the rows, top to bottom; each row is four plane rows of
//       B = (width + 7) / 8 bytes, planes 3, 2, 1, 0 in that order; plane k
//       holds bit k of each pixel's colour index, the most significant bit of
//       a byte being the leftmost pixel; bits past the width are ignored
//   4 + 4 x B x height   two spare bytes
#pragma once
#include <cstdint>

namespace ega {

// The RGB colour (0xRRGGBB) of a 6-bit palette value.
uint32_t rgb(int value);

// Bytes of one plane row, and of a whole image, of that size.
constexpr long plane_bytes(long width) { return (width + 7) / 8; }
constexpr long image_bytes(long width, long height) { return 6 + 4 * plane_bytes(width) * height; }

// Decodes pixel row `row` of an image's rows (the bytes from offset 4 on)
// into `width` colour indices 0-15.
void decode_row(const uint8_t* rows, long width, long row, uint8_t* out);

}  // namespace ega
