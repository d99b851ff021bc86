// EGAFADE: palette cuts and the eight-step bit fade between black and the
// target palette; EGAPAL16 sends the working palette to the hardware and
// EGAFLIP changes slides (cut out, show the other page, cut in). Exports the
// three palettes EGAP2B, EGAP and EGAORG, the page numbers EGAPAGR and EGAPAGW,
// EGAPAL16, EGAFADE and EGAFLIP. Reads and writes no files.
//
// Palette values are EGA palette register values, 6 bits:
//   bit 0 blue, bit 1 green, bit 2 red, bit 3 weak blue, bit 4 weak green,
//   bit 5 weak red.
// The target palette pairs each light colour 1-6 with its dark counterpart
// eight places on (9-14); 0 is white, so slide text in colour 0 is white, and
// 15 black. Entry 16 is never sent; it is copied with the rest.
#include "platform/gfx/graphics.h"
#include "showcase/showcase.h"

uint8_t EGAP2B[17] = {0x3F, 0x3C, 0x3A, 0x3E, 0x39, 0x3D, 0x3B, 0x38, 0x07,
                      0x04, 0x02, 0x14, 0x01, 0x05, 0x03, 0x00, 0x00};
uint8_t EGAP[17] = {};
uint8_t EGAORG[17] = {};

int16_t EGAPAGR = 0;
int16_t EGAPAGW = 1;

void EGAPAL16() {
  for (int entry = 0; entry < 16; ++entry) setpalette(entry, EGAP[entry]);
}

void EGAFADE(int mode) {
  const bool in = mode & 1;
  if (mode & 4) {
    for (int entry = 0; entry < 16; ++entry) EGAP[entry] = in ? EGAP2B[entry] : 0;
    EGAPAL16();
    return;
  }
  // One step per bit: each step moves that bit of every entry whose target
  // has it, so a fade in builds each colour up from its low bits and a fade
  // out takes them away in the same order.
  for (int bit = 0; bit < 8; ++bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << bit);
    bool changed = false;
    for (int entry = 0; entry < 16; ++entry) {
      if (!(EGAP2B[entry] & mask)) continue;
      if (in && !(EGAP[entry] & mask)) {
        EGAP[entry] |= mask;
        changed = true;
      } else if (!in && (EGAP[entry] & mask)) {
        EGAP[entry] &= static_cast<uint8_t>(~mask);
        changed = true;
      }
    }
    if (changed) EGAPAL16();
  }
}

void EGAFLIP(int mode_out, int mode_in) {
  EGAFADE(mode_out);
  EGAPAGW = EGAPAGW == 0 ? 1 : 0;
  EGAPAGR = EGAPAGR == 0 ? 1 : 0;
  setvisualpage(EGAPAGR);
  EGAFADE(mode_in);
}
