// mkpics DIR: draws the 26 pictures of the slideshow and writes each as its two
// part files, DIR/NAME1.img and DIR/NAME2.img. Shapes are drawn into a 640 x 350
// page of palette indices; labels are stroked by the graphics kit's own font
// (the kit runs in memory, without a window); the parts are written by the
// picture converter's writer. Colours are indices of the show's target
// palette: 0 white, 1 light red, 2 light green, 3 yellow, 4 light blue,
// 5 light magenta, 6 light cyan, 7 dark grey, 8 light grey, 9 red, 10 green,
// 11 brown, 12 blue, 13 magenta (blinks while the show waits), 14 cyan,
// 15 black (the background). Each slide leaves black the band its text is
// typed into: from y = 16 (or 100, or 8) down by 16 pixels a line.
//
// The show clears the screen to colour 0, white, and puts a picture at
// (12, 5): a white strip 12 columns wide stays at the left and one 5 rows high
// at the top. Every picture repeats it on its own right and bottom edges, so
// the slides sit in a white mat that matches on all sides, with a blue line
// just inside it.
//
// DIR/labels.txt lists every label drawn (picture, x, y, width, height,
// colour, size, text), so that tests can check what the viewer reads.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/graphics.h"
#include "tools/imgconv/imgparts.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 350;
// The area a picture covers on the screen: its left part is placed at (12, 5).
constexpr int kLeft = 12;
constexpr int kTop = 5;
constexpr int kRight = 639;
constexpr int kBottom = 349;
// Inside the mat: the white strips of the clearing are kLeft columns wide and
// kTop rows high.
constexpr int kInnerRight = kRight - kLeft;    // 627
constexpr int kInnerBottom = kBottom - kTop;   // 344

enum Colour : uint8_t {
  WHITE = 0, LRED = 1, LGREEN = 2, YELLOW = 3, LBLUE = 4, LMAGENTA = 5, LCYAN = 6,
  DGREY = 7, LGREY = 8, RED = 9, GREEN = 10, BROWN = 11, BLUE = 12, MAGENTA = 13,
  CYAN = 14, BLACK = 15,
};

struct Label {
  int x, y, size;
  uint8_t colour;
  std::string text;
  bool centred;
};

// A picture being drawn: the page of indices and the labels to stroke.
struct Picture {
  uint8_t px[kHeight][kWidth];
  std::vector<Label> labels;

  Picture() { std::memset(px, BLACK, sizeof px); }

  void dot(int x, int y, uint8_t c) {
    if (x >= kLeft && x <= kInnerRight && y >= kTop && y <= kInnerBottom) px[y][x] = c;
  }
  void fill(int x, int y, int w, int h, uint8_t c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) dot(i, j, c);
  }
  void frame(int x, int y, int w, int h, uint8_t c, int thick = 1) {
    fill(x, y, w, thick, c);
    fill(x, y + h - thick, w, thick, c);
    fill(x, y, thick, h, c);
    fill(x + w - thick, y, thick, h, c);
  }
  void box(int x, int y, int w, int h, uint8_t inside, uint8_t border) {
    fill(x, y, w, h, inside);
    frame(x, y, w, h, border, 2);
  }
  void line(int x0, int y0, int x1, int y1, uint8_t c, int thick = 1) {
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx + dy;
    for (;;) {
      fill(x0 - thick / 2, y0 - thick / 2, thick, thick, c);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) { err += dy; x0 += sx; }
      if (e2 <= dx) { err += dx; y0 += sy; }
    }
  }
  void disc(int cx, int cy, int r, uint8_t c) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i)
        if (i * i + j * j <= r * r) dot(cx + i, cy + j, c);
  }
  void ring(int cx, int cy, int r, uint8_t c) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i) {
        int d = i * i + j * j;
        if (d <= r * r && d >= (r - 2) * (r - 2)) dot(cx + i, cy + j, c);
      }
  }
  void text(int x, int y, const std::string& s, uint8_t c, int size = 1) {
    labels.push_back({x, y, size, c, s, false});
  }
  // Centred between x and x + w (measured when stroked).
  void centred_in(int x, int w, int y, const std::string& s, uint8_t c, int size = 1) {
    labels.push_back({x + w / 2, y, size, c, s, true});
  }
  void centred(int y, const std::string& s, uint8_t c, int size = 1) {
    labels.push_back({(kLeft + kInnerRight) / 2, y, size, c, s, true});
  }
  // The line just inside the mat.
  void border(uint8_t c) {
    frame(kLeft, kTop, kInnerRight - kLeft + 1, kInnerBottom - kTop + 1, c, 2);
  }
  // The mat's right and bottom strips, matching the clearing's left and top.
  void mat() {
    for (int y = kTop; y <= kBottom; ++y)
      for (int x = kLeft; x <= kRight; ++x)
        if (x > kInnerRight || y > kInnerBottom) px[y][x] = WHITE;
  }

  // Small drawings used on several slides.
  void computer(int x, int y, uint8_t body, uint8_t screen) {
    box(x, y, 70, 50, screen, body);        // monitor
    fill(x + 30, y + 50, 10, 6, body);      // neck
    box(x - 5, y + 56, 80, 18, LGREY, body); // system unit
    fill(x + 52, y + 62, 14, 4, DGREY);     // drive slot
  }
  void modem(int x, int y, uint8_t lamp) {
    box(x, y, 60, 20, LGREY, DGREY);
    for (int i = 0; i < 4; ++i) disc(x + 10 + i * 12, y + 10, 3, i == 0 ? lamp : static_cast<uint8_t>(DGREY));
  }
  void phone_line(int x0, int y, int x1, uint8_t c) {
    for (int x = x0; x < x1; x += 12) line(x, y, x + 6, y - 6, c), line(x + 6, y - 6, x + 12, y, c);
  }
  void arrow(int x0, int y0, int x1, int y1, uint8_t c) {
    line(x0, y0, x1, y1, c, 2);
    double a = std::atan2(y1 - y0, x1 - x0);
    for (double s : {2.6, -2.6})
      line(x1, y1, x1 + static_cast<int>(10 * std::cos(a + s)),
           y1 + static_cast<int>(10 * std::sin(a + s)), c, 2);
  }
  void lamp_board(int x, int y, int cols, int rows, int pitch,
                  const std::function<uint8_t(int, int)>& colour) {
    box(x, y, cols * pitch + 12, rows * pitch + 12, BLACK, LGREY);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c)
        disc(x + 6 + pitch / 2 + c * pitch, y + 6 + pitch / 2 + r * pitch, pitch / 3, colour(c, r));
  }
  void bars(int x, int y, int h, const std::vector<std::pair<int, uint8_t>>& values) {
    line(x, y, x, y + h, WHITE, 2);
    line(x, y + h, x + 40 * static_cast<int>(values.size()) + 10, y + h, WHITE, 2);
    for (size_t i = 0; i < values.size(); ++i) {
      int bar = values[i].first * h / 100;
      fill(x + 12 + 40 * static_cast<int>(i), y + h - bar, 26, bar, values[i].second);
    }
  }
};

// Strokes the picture's labels with the kit's font: each label is drawn on a
// cleared page in a marker colour and the marked pixels are copied over. Each
// label's box goes into the manifest.
void stroke_labels(Picture& p, const char* name, FILE* manifest) {
  for (const Label& l : p.labels) {
    int driver = VGA, mode = EGAHI;
    initgraph(&driver, &mode, "");  // clears both pages to index 0
    settextstyle(SANS_SERIF_FONT, HORIZ_DIR, l.size);
    setcolor(1);
    int x = l.centred ? l.x - textwidth(l.text.c_str()) / 2 : l.x;
    moveto(x, l.y);
    outtext(l.text.c_str());
    std::fprintf(manifest, "%s %d %d %d %d %d %d %s\n", name, x, l.y, textwidth(l.text.c_str()),
                 textheight(l.text.c_str()), l.colour, l.size, l.text.c_str());
    for (int y = 0; y < kHeight; ++y)
      for (int xx = 0; xx < kWidth; ++xx)
        if (platform::gfx_pixel(0, xx, y) == 1) p.dot(xx, y, l.colour);
    closegraph();
  }
  p.labels.clear();
}

using Draw = void (*)(Picture&);

// ---- The pictures -----------------------------------------------------------

void title(Picture& p) {
  p.border(BLUE);
  p.frame(22, 13, 596, 324, LBLUE, 2);
  p.centred(70, "The Velto BBS", YELLOW, 5);
  p.centred(160, "a multi-user Bulletin Board System", LCYAN, 2);
  for (int i = 0; i < 16; ++i) p.disc(96 + i * 30, 225, 8, i % 3 ? GREEN : RED);
  p.centred(260, "up to 256 callers at once, on one PC", WHITE, 1);
  p.centred(300, "Press any key", MAGENTA, 2);
}

void menu(Picture& p) {
  p.border(BLUE);
  p.centred(22, "A guided tour of The Velto BBS", YELLOW, 2);
  p.line(60, 66, 580, 66, BLUE, 2);
  const char* const items[] = {"Features for your callers", "User classes and accounts",
                               "Capacity and installation", "Support", "End the show"};
  for (int i = 0; i < 5; ++i) {
    int y = 90 + i * 42;
    p.box(70, y, 40, 32, BLUE, LBLUE);
    p.text(82, y + 1, std::to_string(i + 1), WHITE, 2);
    p.text(130, y + 1, items[i], i == 4 ? LGREY : WHITE, 2);
  }
  p.centred(310, "Press a key from 1 to 5", MAGENTA, 2);
}

// Topic 3: capacity, hardware, installation, how a caller connects.
void m1(Picture& p) {  // text from y = 100 to 260
  p.border(BLUE);
  p.computer(40, 14, DGREY, BLUE);
  p.line(112, 52, 170 + 13 * 32 + 10, 52, DGREY, 2);  // the lines, one bus to the terminals
  for (int i = 0; i < 14; ++i) {
    int x = 170 + i * 32;
    p.line(x + 10, 42, x + 10, 52, DGREY, 2);
    p.box(x, 18, 20, 24, CYAN, LCYAN);
  }
  p.text(170, 62, "one PC, many lines at once", LCYAN);
  p.text(40, 276, "Lines:", WHITE, 2);
  p.text(160, 276, "2 ... 256", YELLOW, 2);
  p.bars(400, 268, 66, {{10, GREEN}, {30, GREEN}, {55, GREEN}, {80, GREEN}, {100, GREEN}});
}

void m1a(Picture& p) {  // text from y = 100 to 244
  p.border(BLUE);
  p.computer(460, 14, DGREY, BLUE);
  p.text(40, 24, "The host PC", YELLOW, 2);
  p.text(40, 64, "one machine carries every line", LGREY);
  for (int i = 0; i < 8; ++i) p.box(40 + i * 70, 262, 56, 26, GREEN, LGREEN);
  for (int i = 0; i < 8; ++i) p.fill(48 + i * 70, 288, 40, 8, YELLOW);
  p.text(40, 306, "memory, disk and serial ports: nothing special", LGREY);
}

void serial_card(Picture& p, int x, int y) {
  p.box(x, y, 500, 70, GREEN, LGREEN);
  for (int i = 0; i < 16; ++i) p.box(x + 14 + i * 30, y + 46, 20, 18, YELLOW, BROWN);
  p.fill(x + 40, y + 14, 120, 24, BLACK);
  p.text(x + 50, y + 16, "16 lines", LCYAN);
  p.fill(x, y + 70, 360, 10, YELLOW);  // the card's edge connector
}

void m1b(Picture& p) {  // text y 16-64
  p.border(BLUE);
  serial_card(p, 60, 110);
  serial_card(p, 60, 220);
  p.text(440, 300, "up to 16 cards", LCYAN);
}

void m1c(Picture& p) {  // text y 16-64
  p.border(BLUE);
  for (int i = 0; i < 3; ++i) {
    p.modem(60, 110 + i * 60, i == 1 ? LRED : LGREEN);
    p.phone_line(130, 120 + i * 60, 310, DGREY);
    p.text(320, 108 + i * 60, i == 0 ? "300 baud" : i == 1 ? "2400 baud" : "9600 baud", WHITE);
  }
  p.computer(520, 110, DGREY, CYAN);
  p.text(440, 230, "direct line", LCYAN);
  p.line(555, 190, 555, 290, LCYAN, 2);
  p.box(520, 290, 70, 40, BLACK, LCYAN);
}

void m1d(Picture& p) {  // text y 16-80
  p.border(BLUE);
  for (int i = 0; i < 4; ++i) {
    int x = 60 + i * 70;
    p.box(x, 130, 56, 60, BLUE, LBLUE);
    p.fill(x + 14, 130, 28, 18, LGREY);
    p.fill(x + 10, 168, 36, 16, WHITE);
  }
  p.arrow(350, 160, 420, 160, YELLOW);
  p.computer(450, 126, DGREY, BLUE);
  p.text(60, 230, "copy the disks", WHITE);
  p.text(60, 256, "answer the set-up questions", WHITE);
  p.text(60, 282, "take the first call", LGREEN);
}

void m1e(Picture& p) {  // text y 16-64
  p.border(BLUE);
  p.box(80, 96, 480, 220, BLACK, LGREY);
  const char* states[] = {"idle", "mail", "files", "chat"};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) {
      int s = (r * 4 + c * 3) % 4;
      int x = 100 + c * 112, y = 110 + r * 32;
      p.fill(x, y, 100, 24, s == 0 ? DGREY : s == 1 ? BLUE : s == 2 ? BROWN : RED);
      p.text(x + 6, y + 4, std::to_string(r * 4 + c + 1) + " " + states[s], WHITE);
    }
}

void m1f(Picture& p) {  // text y 16-48
  p.border(BLUE);
  p.computer(60, 150, DGREY, CYAN);
  p.modem(170, 200, LGREEN);
  p.phone_line(240, 210, 420, LGREY);
  p.modem(430, 200, LGREEN);
  p.computer(520, 150, DGREY, BLUE);
  p.text(40, 250, "the caller", LCYAN);
  p.text(500, 250, "the BBS", YELLOW);
}

void m2(Picture& p) {  // text y 16-224
  p.border(BLUE);
  p.computer(50, 246, DGREY, CYAN);
  p.modem(150, 300, LGREEN);
  p.phone_line(220, 310, 440, LGREY);
  p.modem(450, 300, LGREEN);
  p.box(520, 250, 96, 80, BLUE, YELLOW);
  p.centred_in(520, 96, 276, "BBS", YELLOW, 2);
}

void m2a(Picture& p) {  // text y 16-128; lamps flash in entries 9 and 10
  p.border(BLUE);
  p.text(68, 146, "Lines 1 to 64", LGREY);
  p.lamp_board(68, 168, 16, 4, 31, [](int c, int r) -> uint8_t {
    int n = (c * 7 + r * 5) % 10;
    return n < 2 ? RED : n < 6 ? GREEN : DGREY;
  });
}

void m2b(Picture& p) {  // text y 8-72; "access the BBS." at x ~ 415, y 56
  p.border(BLUE);
  p.box(420, 92, 180, 200, BLUE, YELLOW);
  p.text(470, 170, "BBS", YELLOW, 3);
  const char* const ways[] = {"modem", "direct line", "network"};
  for (int i = 0; i < 3; ++i) {
    int y = 110 + i * 80;
    p.computer(40, y - 26, DGREY, CYAN);
    p.text(150, y - 20, ways[i], LCYAN);
    p.arrow(150, y + 10, 414, 150 + i * 40, i == 0 ? LGREEN : i == 1 ? LCYAN : YELLOW);
  }
}

// Topic 1: features.
void m3(Picture& p) {  // text y 16-192
  p.border(BLUE);
  const uint8_t colours[] = {YELLOW, LCYAN, LGREEN, LMAGENTA, LRED, LGREY, WHITE};
  const char* const names[] = {"Mail", "Forums", "Files", "Talk", "Games", "Orders", "Polls"};
  for (int i = 0; i < 7; ++i) {
    int x = 36 + i * 84;
    p.box(x, 220, 70, 70, BLACK, colours[i]);
    p.disc(x + 35, 250, 16, colours[i]);
    p.text(x + 8, 300, names[i], colours[i]);
  }
}

void envelope(Picture& p, int x, int y, uint8_t c) {
  p.box(x, y, 120, 70, BLACK, c);
  p.line(x, y, x + 60, y + 40, c, 2);
  p.line(x + 120, y, x + 60, y + 40, c, 2);
}

void m3a(Picture& p) {  // text y 16-96
  p.border(BLUE);
  envelope(p, 60, 140, YELLOW);
  p.arrow(200, 175, 300, 175, WHITE);
  for (int i = 0; i < 3; ++i) p.computer(330 + i * 96, 140, DGREY, CYAN);
  p.text(60, 240, "to one user, to a list, or to everyone", LGREY);
  p.box(60, 270, 520, 56, BLACK, LCYAN);
  p.text(72, 280, "Forum: Modems and lines   12 new messages", LCYAN);
}

void m3b(Picture& p) {  // text y 16-80
  p.border(BLUE);
  for (int i = 0; i < 4; ++i) {
    int x = 50 + i * 140;
    p.box(x, 110, 110, 190, BROWN, YELLOW);
    for (int d = 0; d < 3; ++d) {
      p.frame(x + 10, 124 + d * 58, 90, 48, YELLOW);
      p.fill(x + 40, 144 + d * 58, 30, 6, YELLOW);
    }
  }
  p.text(50, 312, "search by name, date or keyword", LGREY);
}

void m3c(Picture& p) {  // text y 16-80
  p.border(BLUE);
  p.computer(50, 180, DGREY, CYAN);
  p.computer(510, 180, DGREY, CYAN);
  p.box(150, 110, 180, 50, BLACK, LGREEN);
  p.text(162, 122, "Hello, everyone!", LGREEN);
  p.box(300, 190, 190, 50, BLACK, LMAGENTA);
  p.text(312, 202, "Welcome aboard!", LMAGENTA);
  p.box(230, 270, 160, 50, BLACK, LRED);
  p.text(242, 282, "Your move...", LRED);
}

void m3d(Picture& p) {  // text y 16-96
  p.border(BLUE);
  p.bars(60, 130, 160, {{70, LBLUE}, {45, LMAGENTA}, {90, YELLOW}, {30, LGREEN}});
  p.text(60, 314, "poll answers by group", LGREY);
  p.box(400, 160, 170, 100, BLACK, YELLOW);  // an order form
  for (int i = 0; i < 4; ++i) p.fill(416, 180 + i * 18, 120, 4, LGREY);
  p.text(400, 280, "on-line orders", YELLOW);
}

// Topic 2: user classes, accounting, security, statistics, audit trail.
void m4(Picture& p) {  // text y 16-128
  p.border(BLUE);
  const char* const classes[] = {"Visitor", "Member", "Sponsor", "Operator", "Sysop"};
  const uint8_t colours[] = {LGREY, LGREEN, YELLOW, LCYAN, LRED};
  for (int i = 0; i < 5; ++i) {
    int x = 40 + i * 116, y = 300 - i * 34;
    p.box(x, y, 104, 30, BLACK, colours[i]);
    p.text(x + 10, y + 6, classes[i], colours[i]);
  }
}

void m4a(Picture& p) {  // text y 12-108; groups in entries 10, 14 and 9
  p.border(BLUE);
  struct Door { const char* name; uint8_t colour; };
  const Door doors[] = {{"Mail", GREEN},   {"Bulletins", GREEN}, {"Registry", GREEN},
                        {"Forums", CYAN},  {"Files", CYAN},      {"Polls", CYAN},
                        {"Games", RED},    {"Orders", RED},      {"Sysop menu", RED}};
  // Each door: a frame and a lamp in its group's colour (the entries the
  // slide's colour effects light), its name in white on black.
  for (int i = 0; i < 9; ++i) {
    int x = 40 + (i % 3) * 196, y = 140 + (i / 3) * 66;
    p.frame(x, y, 176, 48, doors[i].colour, 4);
    p.disc(x + 26, y + 24, 10, doors[i].colour);
    p.text(x + 48, y + 14, doors[i].name, WHITE);
  }
}

void m4b(Picture& p) {  // text y 16-80; the seven classes in the entries of list A
  p.border(BLUE);
  const char* const names[] = {"Visitor", "Guest", "Member", "Paid", "Sponsor", "Operator", "Sysop"};
  const uint8_t entries[] = {LGREY, RED, GREEN, BROWN, CYAN, LMAGENTA, YELLOW};
  // The seven entries all show black while the slide's highlight runs
  // through them: each class is a fixed frame with its name in white and a
  // lamp in its entry, which lights when the user reaches that class.
  for (int i = 0; i < 7; ++i) {
    int x = 30 + (i % 4) * 150, y = 120 + (i / 4) * 110;
    if (i >= 4) x += 75;
    p.box(x, y, 120, 60, BLACK, LBLUE);
    p.fill(x + 8, y + 8, 104, 10, entries[i]);
    p.text(x + 12, y + 28, names[i], WHITE);
    if (i != 3 && i != 6) p.arrow(x + 122, y + 30, x + 146, y + 30, DGREY);
  }
}

void m4c(Picture& p) {  // text y 16-96
  p.border(BLUE);
  for (int i = 0; i < 5; ++i) {
    p.disc(90 + i * 22, 300 - i * 14, 26, i % 2 ? BROWN : YELLOW);
    p.ring(90 + i * 22, 300 - i * 14, 26, BROWN);
  }
  p.box(300, 130, 280, 180, BLACK, LGREY);
  const char* const rows[] = {"Calls       1,204", "Minutes    38,410", "Downloads   2,977",
                              "Credits   112,500"};
  for (int i = 0; i < 4; ++i) p.text(316, 146 + i * 38, rows[i], i == 3 ? YELLOW : WHITE);
}

void m4d(Picture& p) {  // text y 16-96
  p.border(BLUE);
  p.ring(320, 170, 50, LGREY);
  p.fill(262, 170, 116, 10, BLACK);
  p.box(250, 180, 140, 120, BROWN, YELLOW);
  p.disc(320, 225, 12, BLACK);
  p.fill(315, 230, 10, 36, BLACK);
  p.text(60, 200, "passwords", LGREY);
  p.text(60, 230, "call-back", LGREY);
  p.text(440, 200, "lock-outs", LGREY);
  p.text(440, 230, "reports", LGREY);
}

void m4f(Picture& p) {  // text y 16-80
  p.border(BLUE);
  p.bars(50, 110, 190, {{40, LBLUE}, {65, LGREEN}, {95, YELLOW}, {80, LRED}, {55, LCYAN},
                        {30, LMAGENTA}, {20, LBLUE}});
  p.text(50, 312, "calls by hour of the day", LGREY);
  p.ring(480, 200, 70, WHITE);
  p.line(480, 200, 480, 132, YELLOW, 3);
  p.line(480, 200, 538, 234, LGREEN, 3);
}

void m4g(Picture& p) {  // text y 16-96
  p.border(BLUE);
  p.box(60, 112, 380, 220, BLACK, LGREY);
  const char* const lines[] = {"21-DEC-26 09:12:04  line 3  logon", "21-DEC-26 09:12:40  line 3  upload",
                               "21-DEC-26 09:13:02  line 7  bad password", "21-DEC-26 09:14:55  line 1  new class",
                               "21-DEC-26 09:15:10  console  lock line 7"};
  for (int i = 0; i < 5; ++i) p.text(72, 124 + i * 40, lines[i], i == 2 ? LRED : WHITE);
  p.ring(520, 200, 40, LCYAN);
  p.line(548, 228, 590, 280, LCYAN, 6);
}

// Topic 4: support, and the closing picture.
void m4h(Picture& p) {  // text y 16-96
  p.border(BLUE);
  for (int i = 0; i < 3; ++i) {
    int x = 80 + i * 120;
    p.disc(x, 160, 18, LCYAN);
    p.fill(x - 24, 182, 48, 60, LCYAN);
  }
  p.arrow(430, 210, 480, 210, YELLOW);
  p.box(490, 150, 110, 110, BLUE, YELLOW);
  p.text(506, 186, "support", YELLOW);
  p.text(60, 280, "updates, telephone help and our support BBS", LGREY);
}

void credits(Picture& p) {
  p.border(BLUE);
  p.frame(22, 13, 596, 324, LBLUE, 2);
  p.centred(60, "The Velto BBS", YELLOW, 4);
  p.centred(150, "Thank you for watching.", WHITE, 2);
  p.centred(200, "Ask your dealer for a demonstration on your own lines,", LCYAN);
  p.centred(224, "or call our support BBS and look around.", LCYAN);
  for (int i = 0; i < 16; ++i) p.disc(96 + i * 30, 290, 8, GREEN);
}

struct Entry {
  const char* name;
  Draw draw;
};

const Entry kPictures[] = {
    {"demottl", title}, {"demomen", menu},  {"demom1", m1},    {"demom1a", m1a},
    {"demom1b", m1b},   {"demom1c", m1c},   {"demom1d", m1d},  {"demom1e", m1e},
    {"demom1f", m1f},   {"demom2", m2},     {"demom2a", m2a},  {"demom2b", m2b},
    {"demom3", m3},     {"demom3a", m3a},   {"demom3b", m3b},  {"demom3c", m3c},
    {"demom3d", m3d},   {"demom4", m4},     {"demom4a", m4a},  {"demom4b", m4b},
    {"demom4c", m4c},   {"demom4d", m4d},   {"demom4f", m4f},  {"demom4g", m4g},
    {"demom4h", m4h},   {"democre", credits},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkpics DIRECTORY\n");
    return 2;
  }
  // The kit only draws in memory here, whatever display the build runs on.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string manifest_path = std::string(argv[1]) + "/labels.txt";
  FILE* manifest = std::fopen(manifest_path.c_str(), "w");
  if (!manifest) {
    std::perror(manifest_path.c_str());
    return 1;
  }
  static Picture picture;
  for (const Entry& e : kPictures) {
    picture = Picture();
    e.draw(picture);
    stroke_labels(picture, e.name, manifest);
    picture.mat();
    // The picture covers columns 12-639 and rows 5-349 of the page.
    imgparts::Picture out;
    out.width = kRight - kLeft + 1;
    out.height = kBottom - kTop + 1;
    out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
    for (int y = kTop; y <= kBottom; ++y)
      out.pixels.insert(out.pixels.end(), &picture.px[y][kLeft], &picture.px[y][kRight] + 1);
    std::string error;
    if (!imgparts::write_parts(std::string(argv[1]) + "/" + e.name, out, error)) {
      std::fprintf(stderr, "mkpics: %s: %s\n", e.name, error.c_str());
      return 1;
    }
  }
  if (std::fclose(manifest) != 0) {
    std::perror(manifest_path.c_str());
    return 1;
  }
  return 0;
}
