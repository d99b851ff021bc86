// The ANSI interpreter inside the engine's character output: a table of
// sequences with the cells, attribute and cursor they leave, ANSION's
// remembered attribute and region, a sequence split across ANSION, and a
// bounded random run that must never write outside the window.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace engine_test;

namespace {

constexpr int kLeft = 10;
constexpr int kTop = 5;
constexpr int kRight = 49;
constexpr int kBottom = 19;

// The display '.' in 07h; inside the window row r holds 'a' + (r - 5).
void fill_window() {
  fill_screen('.', 0x07);
  for (int row = kTop; row <= kBottom; ++row)
    for (int column = kLeft; column <= kRight; ++column) cell(column, row)[0] = 'a' + (row - kTop);
}

struct Cells {
  int column;
  int row;
  std::string text;
  int attribute;  // -1: not checked
};

struct AnsiCase {
  std::string input;
  int start_column;
  int start_row;
  uint8_t start_attribute;
  int column;
  int row;
  int attribute;
  std::vector<Cells> cells;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

class AnsiTest : public EngineTest {};

TEST_F(AnsiTest, SequencesLeaveTheseCellsAttributeAndCursor) {
  const std::string esc = "\x1b";
  const std::vector<AnsiCase> cases = {
      // Clearing the scroll region (the whole window here).
      {esc + "[2J", 20, 10, 0x1F, 10, 5, 0x1F,
       {{10, 5, "  ", 0x1F}, {48, 19, "  ", 0x1F}, {9, 5, ".", 0x07}, {50, 19, ".", 0x07},
        {10, 4, ".", 0x07}, {10, 20, ".", 0x07}}},
      {esc + "[1;31mA", 20, 10, 0x07, 21, 10, 0x0C, {{20, 10, "A", 0x0C}}},
      {esc + "[10;5H", 20, 10, 0x07, 14, 14, 0x07, {}},
      {esc + "[;5H", 20, 10, 0x07, 14, 5, 0x07, {}},  // an empty first parameter stays 1
      {esc + "[5;6h" + esc + "[2;3f", 20, 10, 0x07, 12, 6, 0x07, {}},
      // The region: set without moving the cursor, then scrolling only rows 6..14.
      {esc + "[2;10r", 20, 10, 0x07, 20, 10, 0x07, {}},
      {esc + "[2;10r" + esc + "[10;1H\n", 20, 10, 0x30, 10, 14, 0x30,
       {{10, 5, "a", 0x07}, {10, 6, "c", -1}, {10, 13, "j", -1}, {10, 14, "  ", 0x30},
        {49, 14, " ", 0x30}, {10, 15, "k", 0x07}}},
      {esc + "[2;10r" + esc + "[99B", 20, 10, 0x07, 20, 14, 0x07, {}},
      {esc + "[2;30r" + esc + "[99B", 20, 10, 0x07, 20, 19, 0x07, {}},  // below the window
      {esc + "[9;3r" + esc + "[99A", 20, 10, 0x07, 20, 5, 0x07, {}},    // bottom above top
      {esc + "[3;4r\f", 20, 10, 0x07, 10, 7, 0x07,
       {{10, 6, "b", -1}, {10, 7, "  ", -1}, {48, 8, "  ", -1}, {10, 9, "e", -1}}},
      {esc + "[3;4r" + esc + "[3;1H\b", 20, 10, 0x07, 10, 7, 0x07, {{49, 6, "b", -1}}},
      // Sequences the interpreter does not know are echoed.
      {esc + "[J", 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1b[J", 0x07}}},
      {esc + "[0J", 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1b[J", 0x07}}},
      {esc + "[5X", 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1b[X", 0x07}}},
      {esc + "[5;5R", 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1b[R", 0x07}}},
      {esc + "[" + esc, 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1b[\x1b", 0x07}}},
      // ESC and a character other than [, D or M: ESC as a glyph, then the character.
      {esc + "xy", 20, 10, 0x07, 23, 10, 0x07, {{20, 10, "\x1bxy", 0x07}}},
      {esc + esc + "[m", 20, 10, 0x07, 21, 10, 0x0F, {{20, 10, "\x1b", 0x07}}},
      // Graphic rendition.
      {esc + "[m", 20, 10, 0x07, 20, 10, 0x0F, {}},
      {esc + "[1;44;33m", 20, 10, 0x07, 20, 10, 0x1E, {}},
      {esc + "[0m", 20, 10, 0xCE, 20, 10, 0x07, {}},
      {esc + "[8m", 20, 10, 0x1F, 20, 10, 0x00, {}},
      {esc + "[5;7m", 20, 10, 0x0A, 20, 10, 0xF8, {}},
      {esc + "[2m" + esc + "[4m", 20, 10, 0x7F, 20, 10, 0x71, {}},
      {esc + "[3;9;49m", 20, 10, 0x5A, 20, 10, 0x5A, {}},
      {esc + "[300m", 20, 10, 0x07, 20, 10, 0x17, {}},  // 8 bits: 300 is 44
      {esc + "[60m", 20, 10, 0x07, 20, 10, 0x07, {}},   // outside the tables
      {esc + "[" + repeat("0;", 19) + "1m", 20, 10, 0x1F, 20, 10, 0x0F, {}},
      {esc + "[" + repeat("0;", 20) + "1m", 20, 10, 0x1F, 20, 10, 0x07, {}},  // 21st ignored
      // Cursor moves, held within the region and the window's columns.
      {esc + "[2A", 20, 10, 0x07, 20, 8, 0x07, {}},
      {esc + "[A", 20, 10, 0x07, 20, 9, 0x07, {}},
      {esc + "[99A", 20, 10, 0x07, 20, 5, 0x07, {}},
      {esc + "[3B", 20, 10, 0x07, 20, 13, 0x07, {}},
      {esc + "[99b", 20, 10, 0x07, 20, 19, 0x07, {}},
      {esc + "[5C", 20, 10, 0x07, 25, 10, 0x07, {}},
      {esc + "[99C", 20, 10, 0x07, 49, 10, 0x07, {}},
      {esc + "[200C", 20, 10, 0x07, 10, 10, 0x07, {}},  // 220 is -36 in 8 signed bits
      {esc + "[4D", 20, 10, 0x07, 16, 10, 0x07, {}},
      {esc + "[99D", 20, 10, 0x07, 10, 10, 0x07, {}},
      {esc + "[s" + esc + "[1;1Hx" + esc + "[uy", 20, 10, 0x07, 21, 10, 0x07,
       {{10, 5, "x", -1}, {20, 10, "y", -1}}},
      {esc + "[K", 20, 10, 0x1F, 20, 10, 0x1F,
       {{19, 10, "f", 0x07}, {20, 10, "  ", 0x1F}, {48, 10, "  ", 0x1F}, {50, 10, ".", 0x07}}},
      // ESC D and ESC M: a row down or up, scrolling at the region's edges.
      {esc + "D", 20, 10, 0x07, 20, 11, 0x07, {}},
      {esc + "M", 20, 10, 0x07, 20, 9, 0x07, {}},
      {esc + "D", 20, 19, 0x07, 10, 19, 0x07,
       {{10, 5, "b", -1}, {49, 18, "o", -1}, {10, 19, "  ", -1}, {10, 4, ".", -1},
        {10, 20, ".", -1}}},
      {esc + "M", 20, 5, 0x07, 10, 5, 0x07,
       {{10, 5, "  ", -1}, {10, 6, "a", -1}, {49, 19, "n", -1}, {10, 4, ".", -1},
        {10, 20, ".", -1}}},
      {esc + "[2;10r" + esc + "[10;7H" + esc + "D", 20, 10, 0x07, 10, 14, 0x07,
       {{10, 5, "a", -1}, {10, 6, "c", -1}, {10, 14, " ", -1}, {10, 15, "k", -1}}},
      {esc + "[2;10r" + esc + "[2;7H" + esc + "M", 20, 10, 0x07, 10, 6, 0x07,
       {{10, 5, "a", -1}, {10, 6, " ", -1}, {10, 7, "b", -1}, {10, 14, "i", -1},
        {10, 15, "k", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(1));
    reset_engine();
    fill_window();
    SETWIN(nullptr, kLeft, kTop, kRight, kBottom, 1);
    ANSION(1);
    SETATR(c.start_attribute);
    LOCATE(c.start_column, c.start_row);
    PRINTF("%s", c.input.c_str());
    EXPECT_EQ(CURCURX(), c.column);
    EXPECT_EQ(CURCURY(), c.row);
    EXPECT_EQ(CURATR, c.attribute);
    for (const auto& expect : c.cells) {
      SCOPED_TRACE(testing::Message() << expect.column << "," << expect.row);
      EXPECT_EQ(text_at(expect.column, expect.row, static_cast<int>(expect.text.size())),
                expect.text);
      if (expect.attribute >= 0) {
        for (int i = 0; i < static_cast<int>(expect.text.size()); ++i)
          EXPECT_EQ(attribute_at(expect.column + i, expect.row), expect.attribute);
      }
    }
    ANSION(0);
  }
}

TEST_F(AnsiTest, AnsionKeepsAttributeAndPullsRegionIntoWindow) {
  ANSION(1);
  EXPECT_EQ(CURATR, 0x07);
  SETATR(0x1E);
  ANSION(0);
  EXPECT_EQ(CURATR, 0x1E);  // switching off does not change it
  SETATR(0x70);
  ANSION(1);
  EXPECT_EQ(CURATR, 0x1E);  // the attribute in force when it was switched off
  ANSION(0);

  // The whole-screen region is narrowed to a smaller window and stays so.
  SETWIN(nullptr, 0, 5, 79, 10, 1);
  ANSION(1);
  ANSION(0);
  SETWIN(nullptr, 0, 0, 79, 24, 1);
  ANSION(1);
  SETATR(0x07);
  PRINTF("\f");
  EXPECT_EQ(CURCURY(), 5);
  EXPECT_EQ(text_at(0, 4, 1), ".");
  EXPECT_EQ(text_at(0, 5, 80), std::string(80, ' '));
  EXPECT_EQ(text_at(0, 10, 80), std::string(80, ' '));
  EXPECT_EQ(text_at(0, 11, 1), ".");
  ANSION(0);
}

TEST_F(AnsiTest, SequenceSplitAcrossAnsionContinues) {
  ANSION(1);
  LOCATE(0, 2);
  PRINTF("\x1b[1");
  ANSION(0);
  PRINTF("x\x1b");  // ordinary glyphs while off
  ANSION(1);
  PRINTF(";31mA");
  EXPECT_EQ(text_at(0, 2, 4), "x\x1b" "A.");
  EXPECT_EQ(attribute_at(0, 2), 0x07);
  EXPECT_EQ(attribute_at(2, 2), 0x0C);
  ANSION(0);
}

// Random bytes, weighted towards the interpreter's own alphabet, through
// PRINTF in random windows with interpretation switched on and off midway:
// nothing outside the window changes and the cursor stays inside it.
TEST_F(AnsiTest, RandomBytesStayInsideTheWindow) {
  std::mt19937 random(20261221);
  const std::string alphabet = "\x1b\x1b\x1b[[[;;0123456789ABCDHfsuJKmrRMDX\a\b\n\f\r\t%";
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  int bells = 0;
  platform::replace_presenter(std::make_unique<BellCounter>(&bells));
  std::vector<uint8_t> before(4000);
  for (int run = 0; run < 3000; ++run) {
    int left = pick(0, 79);
    int right = pick(left, 79);
    int top = pick(0, 24);
    int bottom = pick(top, 24);
    SETWIN(nullptr, left, top, right, bottom, pick(0, 1));
    uint8_t* screen = FRZSEG();
    for (int i = 0; i < 4000; ++i) screen[i] = static_cast<uint8_t>(pick(0, 255));
    before.assign(screen, screen + 4000);
    LOCATE(pick(left, right), pick(top, bottom));
    ANSION(1);
    std::string bytes;
    int length = pick(1, 80);
    for (int i = 0; i < length; ++i)
      bytes += pick(0, 3) == 0 ? static_cast<char>(pick(1, 255))
                               : alphabet[pick(0, static_cast<int>(alphabet.size()) - 1)];
    size_t split = static_cast<size_t>(pick(0, length));
    PRINTF("%s", bytes.substr(0, split).c_str());
    if (pick(0, 3) == 0) {
      ANSION(0);
      PRINTF("%c", pick(1, 255));
      ANSION(1);
    }
    PRINTFV(bytes.substr(split).c_str(), nullptr, 0);  // as a format, too
    int column = CURCURX();
    int row = CURCURY();
    ASSERT_TRUE(column >= left && column <= right && row >= top && row <= bottom)
        << "run " << run << " cursor " << column << "," << row;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) {
        if (c >= left && c <= right && r >= top && r <= bottom) continue;
        int at = (r * 80 + c) * 2;
        ASSERT_TRUE(screen[at] == before[at] && screen[at + 1] == before[at + 1])
            << "run " << run << " cell " << c << "," << r << " window " << left << "," << top
            << "-" << right << "," << bottom;
      }
    ANSION(0);
  }
}

}  // namespace
