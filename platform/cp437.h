// Code page 437, the PC's character set, as Unicode: every one of the 256
// codes has a glyph (01h-1Fh and 7Fh included, as the display shows them).
#pragma once
#include <cstdint>

namespace platform {

// The glyph of a code as a UTF-8 string (00h is shown as a blank).
const char* cp437_utf8(uint8_t code);
// The glyph of a code as one Unicode code point.
char32_t cp437_unicode(uint8_t code);
// The code whose glyph is `point` (a few common variants of the same glyph
// count too), or -1 when code page 437 has none. A blank is 20h.
int cp437_from_unicode(char32_t point);

// For a terminal whose character set is not Unicode: the nearest plain ASCII
// character of a code (accents dropped, boxes as + - |, shades as #), and the
// VT100 line-drawing character (terminfo acsc key: 'q' horizontal line, 'l'
// top left corner, 'a' shade, '0' block ...) that draws the code's box, shade,
// block or symbol, or 0 when it has none. Double lines draw as single ones.
char cp437_ascii(uint8_t code);
char cp437_line_drawing(uint8_t code);

}  // namespace platform
