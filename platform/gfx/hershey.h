// The graphics kit's stroked font, as a table built from a Hershey font file
// (.jhf) at build time by fontgen/jhf2table. Glyphs are the ASCII characters
// 32 to 127 in order; each is a run of points in font units, y growing
// downwards with the baseline at y = 9, and a pen lift marked by kPenUp.
#pragma once
#include <cstdint>

namespace platform::gfx {

constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 96;
constexpr int8_t kPenUp = -128;

struct StrokeGlyph {
  int8_t left = 0;     // left bearing: the glyph's x origin is at this x
  int8_t right = 0;    // right bearing: advance = right - left
  uint16_t first = 0;  // index of its first point in kStrokePoints (pairs)
  uint16_t count = 0;  // number of points (a pen lift counts as one)
};

extern const StrokeGlyph kStrokeGlyphs[kGlyphCount];
extern const int8_t kStrokePoints[];  // x, y pairs; x == kPenUp is a pen lift
extern const int kStrokeTop;          // smallest y of any glyph
extern const int kStrokeBottom;       // largest y of any glyph

}  // namespace platform::gfx
