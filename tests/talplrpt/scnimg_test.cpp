// The stored screens, checked where they are shown: each window's rectangle
// is copied to its screen position (as the exploding copy leaves it) and its
// frame, titles, texts and attributes are compared in screen positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "talplrpt/talplrpt.h"

namespace {

struct Screen {
  uint8_t cells[4000];
  Screen() { std::memset(cells, 0, sizeof cells); }
  // Both corners are inclusive, and image and screen both have 80 cells to a row. For the error
  // window, columns 0 to 30 give 31 cells, or 62 bytes a row, and its first row lands at byte (8 *
  // 80 + 24) * 2 = 1328. Nothing is clipped, so the target rectangle must fit the screen.
  void show(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy) {
    for (int y = y1; y <= y2; ++y)
      std::memcpy(cells + ((toy + y - y1) * 80 + tox) * 2, image + (y * 80 + x1) * 2,
                  (x2 - x1 + 1) * 2);
  }
  std::string text(int column, int row, int length) const {
    std::string s;
    // The cast lets codes above 127 compare equal to literals such as "\xc4", whether char is
    // signed or not.
    for (int i = 0; i < length; ++i) s += static_cast<char>(cells[(row * 80 + column + i) * 2]);
    return s;
  }
  // The attribute if it is the same over the run, else -1.
  int attr(int column, int row, int length) const {
    // The first cell is read before the loop, so a run needs at least one cell. Held as int, an
    // attribute of 0 to 255 can't be mistaken for the -1 result.
    int a = cells[(row * 80 + column) * 2 + 1];
    for (int i = 1; i < length; ++i)
      if (cells[(row * 80 + column + i) * 2 + 1] != a) return -1;
    return a;
  }
  // True when the window has the single-line frame in `border`.
  bool framed(int left, int top, int right, int bottom, int border) const {
    auto at = [&](int c, int r, uint8_t ch) {
      return cells[(r * 80 + c) * 2] == ch && cells[(r * 80 + c) * 2 + 1] == border;
    };
    // The box-drawing codes are those of code page 437: 218, 191, 192 and 217 are the corners, 179
    // the upright and 196 the level line.
    if (!at(left, top, 218) || !at(right, top, 191) || !at(left, bottom, 192) ||
        !at(right, bottom, 217))
      return false;
    for (int r = top + 1; r < bottom; ++r)
      if (!at(left, r, 179) || !at(right, r, 179)) return false;
    // The level edges are sampled at one cell each, because titles and key hints interrupt them.
    // The main menu's title starts at column 15 with the frame at 13, so column 14 still shows the
    // line.
    return at(left + 1, top, 196) && at(right - 1, bottom, 196);
  }
};

// One run of cells in screen positions. The text's size sets how many cells are compared, and all
// of them must carry the one attribute.
struct TextCase {
  int column, row;
  std::string text;
  int attribute;
};

void expect_texts(const Screen& s, const char* window, std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    int n = static_cast<int>(c.text.size());
    // EXPECT rather than ASSERT, so one run shows each mismatch in the window, labelled with its
    // name and position.
    EXPECT_EQ(s.text(c.column, c.row, n), c.text) << window << " at " << c.column << "," << c.row;
    EXPECT_EQ(s.attr(c.column, c.row, n), c.attribute) << window << " at " << c.column << "," << c.row;
  }
}

// Cells next to a run pin down where it ends: " Generating Report " has 19 characters from column
// 30, so column 49 must be frame line again. In the reading window, ten cells from column 38 on
// row 10 have their own attribute, and columns 48 and 49 return to 0x30.
TEST(Scnimg, ProgressAndErrorWindows) {
  Screen error, generating, reading;
  error.show(WINIMG, 0, 0, 30, 4, 24, 8);
  generating.show(WINIMG, 31, 0, 53, 4, 28, 8);
  reading.show(WINIMG, 54, 0, 76, 4, 28, 8);
  EXPECT_TRUE(error.framed(24, 8, 54, 12, 0x40));
  EXPECT_TRUE(generating.framed(28, 8, 50, 12, 0x30));
  EXPECT_TRUE(reading.framed(28, 8, 50, 12, 0x30));
  expect_texts(error, "error", {{26, 8, " Error! ", 0x70},
                                {25, 9, std::string(29, ' '), 0x40},
                                {25, 10, std::string(28, ' '), 0x4E},
                                {53, 10, " ", 0x40},
                                {31, 12, "<< Hit any key >>", 0x40},
                                {30, 12, "\xc4", 0x40}});
  expect_texts(generating, "generating", {{30, 8, " Generating Report ", 0x70},
                                          {49, 8, "\xc4", 0x30},
                                          {33, 10, "Please wait...", 0xBE},
                                          {29, 10, "    ", 0x30}});
  expect_texts(reading, "reading", {{30, 8, " Reading Data ", 0x70},
                                    {30, 10, "Reading ", 0x30},
                                    {38, 10, std::string(10, ' '), 0x3F},
                                    {48, 10, "  ", 0x30}});
}

// The stored rows 6 to 24 are shown two rows higher, at 4 to 22. The second frame is a box inside
// the first, with 25 inner cells, columns 28 to 52.
TEST(Scnimg, MainMenu) {
  Screen s;
  s.show(WINIMG, 13, 6, 66, 24, 13, 4);
  EXPECT_TRUE(s.framed(13, 4, 66, 22, 0x1A));
  EXPECT_TRUE(s.framed(27, 17, 53, 21, 0x1F));
  expect_texts(s, "main menu",
               {{15, 4, " Poll/Questionnaire Reporting Utility ", 0x70},
                {16, 6, "This utility will generate a report on any polls", 0x1F},
                {16, 7, "and questionnaries you have online.  Before", 0x1F},
                {16, 9, "first entering in a \"template\" -- this is used", 0x1F},
                {16, 12, "found in the DOS text file TALPLRPT.TXT.  (You", 0x1F},
                {16, 14, "by typing:  \"TALPLRPT -R\".)  Please select an", 0x1F},
                {16, 15, "option, or hit ESC to exit:", 0x1F},
                {14, 16, std::string(52, ' '), 0x1A},
                {29, 17, " Use \x18\x19 and ENTER ", 0x70},
                {28, 18, std::string(25, ' '), 0x1E},
                {28, 20, std::string(25, ' '), 0x1E}});
}

// Two rectangles of EDTIMG go to one Screen at their stored positions; they don't overlap. On row
// 21 the three runs of 58, 7 and 5 cells add up to the 70 between the borders, columns 5 to 74, so
// no cell there goes unchecked.
TEST(Scnimg, EditorAndPicker) {
  Screen s;
  s.show(EDTIMG, 0, 0, 79, 16, 0, 0);
  s.show(EDTIMG, 4, 19, 75, 23, 4, 19);
  EXPECT_TRUE(s.framed(0, 0, 79, 16, 0x09));
  EXPECT_TRUE(s.framed(4, 19, 75, 23, 0x21));
  expect_texts(s, "editor",
               {{2, 0, " Current Questionnaire:" + std::string(10, ' '), 0x70},
                {35, 0, "\xc4", 0x09},
                {64, 0, " Question #   ", 0x70},
                {1, 1, std::string(78, ' '), 0x09},
                {6, 19, " Enter template for this question (F1 for help, PgUp/PgDn to scan): ", 0x70},
                {5, 21, std::string(58, ' '), 0x2F},
                {63, 21, std::string(7, ' '), 0x20},
                {70, 21, std::string(5, ' '), 0x2F},
                {5, 20, std::string(70, ' '), 0x20}});
  Screen p;
  p.show(PICKIMG, 26, 6, 52, 18, 26, 6);
  EXPECT_TRUE(p.framed(26, 6, 52, 18, 0x3F));
  expect_texts(p, "picker", {{28, 6, " Pick one to configure ", 0x70},
                             {27, 7, std::string(25, ' '), 0x3F}});
}

// HLPIMG holds both windows one above the other, rows 0 to 4 and 5 to 24. Each is shown on a
// Screen of its own, since their target rows, 5 to 9 and 2 to 21, overlap.
TEST(Scnimg, CreatedAndHelp) {
  Screen c, h;
  c.show(HLPIMG, 13, 0, 65, 4, 13, 5);
  h.show(HLPIMG, 13, 5, 66, 24, 13, 2);
  EXPECT_TRUE(c.framed(13, 5, 65, 9, 0x1A));
  EXPECT_TRUE(h.framed(13, 2, 66, 21, 0x1A));
  expect_texts(c, "created", {{15, 5, " Template Created! ", 0x70},
                              {15, 7, "You may now generate a report with this template!", 0x1E},
                              {18, 9, "<Hit any key to return to main report menu>", 0x1A}});
  expect_texts(h, "help", {{15, 2, " Template Creation Help ", 0x70},
                           {16, 4, "Each question's template is made up of all the", 0x1F},
                           {16, 7, "answer with a space in it, use a ^ in the", 0x1F},
                           {17, 11, "y* n* * ......... (used for a yes/no question)", 0x1F},
                           {17, 12, "a b c d e * ..... (used for multipe choice)", 0x1F},
                           {17, 13, "Magna^Carta (used in a history question)", 0x1F},
                           {16, 16, "has the effect of an \"other\" tally in the final", 0x1F},
                           {16, 19, "yourself (see the manual for details).", 0x1F},
                           {14, 10, std::string(52, ' '), 0x1A},
                           {17, 21, "<Hit ESC to exit, or any other key to return>", 0x1A}});
}

}  // namespace
