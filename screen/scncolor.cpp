// SCNCOLOR: attributes adapted to the display. Exports SCNCOLOR, SSTATR,
// MONOSCN and the display flag COLOR (1 colour, 0 monochrome). On a
// monochrome display a white background becomes reverse video and every other
// attribute normal white on black, keeping intensity and blink. Reads and
// writes no files.
#include "screen/screen.h"

int16_t COLOR = 1;

int SCNCOLOR(int attribute) {
  if (COLOR) return attribute;
  if ((attribute & 0x70) == 0x70) return 0x70;
  return (attribute & 0x88) | 0x07;
}

void SSTATR(int attribute) { SETATR(SCNCOLOR(attribute)); }

// A full 80 x 25 image, cell by cell. Dim half blocks (shading drawn in a
// dark colour) would show as bright bars in monochrome, so they become blanks.
uint8_t* MONOSCN(uint8_t* image) {
  if (COLOR) return image;
  for (int cell = 0; cell < 80 * 25; ++cell) {
    uint8_t& character = image[cell * 2];
    uint8_t& attribute = image[cell * 2 + 1];
    if ((attribute & 0x08) == 0 && (character == 0xDC || character == 0xDF)) character = ' ';
    attribute = static_cast<uint8_t>(SCNCOLOR(attribute));
  }
  return image;
}
