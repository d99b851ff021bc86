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

}  // namespace platform
