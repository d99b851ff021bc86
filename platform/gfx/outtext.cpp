// Stroked text of the graphics kit (moveto, getx, gety, setcolor, settextstyle,
// outtext, textheight, textwidth): the built-in Hershey simplex sans-serif font
// (hershey.h), drawn as one-pixel strokes. Reads and writes no files.
//
// At size 1 a font unit is half a pixel: a line is 16 pixels (the font's full
// height, from the top of its brackets to the bottom of its descenders), and
// text of about 8.5 pixels a character lets a 66-character line stand beside
// the picture's left edge within the 640 columns. Size n is n times as large.
#include <cstdlib>

#include "graphics.h"
#include "hershey.h"
#include "kit.h"

using namespace platform::gfx;

namespace {

// Font units to pixels at the current size, rounded to the nearest pixel.
int scaled(int units) {
  int twice = units * kit().text_size;  // in half pixels
  return twice >= 0 ? (twice + 1) / 2 : -((-twice) / 2);
}

const StrokeGlyph* glyph_of(unsigned char c) {
  if (c < kFirstGlyph || c >= kFirstGlyph + kGlyphCount) return nullptr;
  return &kStrokeGlyphs[c - kFirstGlyph];
}

void plot(int x, int y) {
  Kit& k = kit();
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
    k.pages[k.active][y][x] = static_cast<uint8_t>(k.colour);
}

void line(int x0, int y0, int x1, int y1) {
  int dx = std::abs(x1 - x0);
  int dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1;
  int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    plot(x0, y0);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Draws one glyph with its cell's top left at (x, y); its advance in pixels.
int draw_glyph(const StrokeGlyph& g, int x, int y) {
  bool pen = false;
  int last_x = 0;
  int last_y = 0;
  for (int i = 0; i < g.count; ++i) {
    int ux = kStrokePoints[2 * (g.first + i)];
    int uy = kStrokePoints[2 * (g.first + i) + 1];
    if (ux == kPenUp) {
      pen = false;
      continue;
    }
    int px = x + scaled(ux - g.left);
    int py = y + scaled(uy - kStrokeTop);
    if (pen)
      line(last_x, last_y, px, py);
    else if (i + 1 == g.count || kStrokePoints[2 * (g.first + i + 1)] == kPenUp)
      plot(px, py);  // a lone point
    last_x = px;
    last_y = py;
    pen = true;
  }
  return scaled(g.right - g.left);
}

}  // namespace

void moveto(int x, int y) {
  kit().x = x;
  kit().y = y;
}

int getx() { return kit().x; }
int gety() { return kit().y; }

void setcolor(int colour) { kit().colour = colour & 15; }

// Only the one stroked font and the horizontal direction exist: any font
// number selects it. Size 0 (the user size) counts as 1; sizes stop at 10.
void settextstyle(int /*font*/, int /*direction*/, int size) {
  kit().text_size = size < 1 ? 1 : size > 10 ? 10 : size;
}

void outtext(const char* text) {
  if (!text) return;
  Kit& k = kit();
  for (const char* p = text; *p; ++p)
    if (const StrokeGlyph* g = glyph_of(static_cast<unsigned char>(*p)))
      k.x += draw_glyph(*g, k.x, k.y);
  if (k.active == k.visual) mark_dirty();
}

int textheight(const char* /*text*/) { return scaled(kStrokeBottom - kStrokeTop); }

int textwidth(const char* text) {
  int width = 0;
  for (const char* p = text; p && *p; ++p)
    if (const StrokeGlyph* g = glyph_of(static_cast<unsigned char>(*p)))
      width += scaled(g->right - g->left);
  return width;
}
