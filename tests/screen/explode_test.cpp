// Exploding windows (their steps, frames and shadows) and the monochrome
// adaptation of attributes and screen images.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "platform/keyboard.h"

using namespace engine_test;

namespace {

// Each distinct display seen during the 10 ms pauses (the delay lets the key
// pump run), so one frame per step of an explosion.
std::vector<std::vector<uint8_t>> frames;

void capture_frame(bool) {
  // The text page is 80 x 25 cells of a glyph byte and an attribute byte, hence 4000 bytes; the
  // copy is needed because the next step overwrites the screen.
  const uint8_t* screen = FRZSEG();
  std::vector<uint8_t> frame(screen, screen + 4000);
  // Comparing with the last kept frame alone merges repeated pauses on an unchanged display; a
  // display that came back after a different one would count again.
  if (frames.empty() || frames.back() != frame) frames.push_back(std::move(frame));
}

// A full image whose every cell tells where it came from.
std::vector<uint8_t> numbered_image() {
  std::vector<uint8_t> image(4000);
  for (int row = 0; row < 25; ++row)
    for (int column = 0; column < 80; ++column) {
      // Glyphs run from 0x20 to 0x6F and attributes from 0x10 to 0x28. Column 14 gives '.', the
      // same as the test background, but attribute 0x4E occurs nowhere in the image, so a copied
      // cell still differs from an untouched one.
      image[(row * 80 + column) * 2] = static_cast<uint8_t>(0x20 + column);
      image[(row * 80 + column) * 2 + 1] = static_cast<uint8_t>(0x10 + row);
    }
  return image;
}

class ExplodeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fill_screen('.', 0x4E);
    frames.clear();
    // Installed after the fill and the clear, so the frames hold only what a test draws.
    platform::set_key_pump(capture_frame);
    EXPLODEM = 1;
  }
  void TearDown() override {
    // The pump is global: left in place, it would go on capturing during later tests.
    platform::set_key_pump(nullptr);
    EXPLODEM = 1;
    COLOR = 1;
    EngineTest::TearDown();
  }
};

// The animated counts fit four more columns per step, two on each side: 67 columns take 17 steps,
// 80 take 20, a single cell takes one. Mode 0 draws the finished window at once.
TEST_F(ExplodeTest, StepsGrowFromTheCentre) {
  struct Case {
    int x1, y1, x2, y2, tox, toy;
    int animate;
    size_t steps;
  };
  const Case cases[] = {
      {0, 0, 66, 8, 6, 8, 1, 17},   // the fatal-error box
      {0, 0, 79, 24, 0, 0, 1, 20},  // a full screen
      {3, 3, 3, 3, 40, 12, 1, 1},
      {0, 0, 66, 8, 6, 8, 0, 1},
      {0, 0, 79, 24, 0, 0, 0, 1},
  };
  const auto image = numbered_image();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x2 - c.x1 + 1 << "x" << c.y2 - c.y1 + 1 << " mode "
                                    << c.animate);
    fill_screen('.', 0x4E);
    frames.clear();
    EXPLODEM = static_cast<int16_t>(c.animate);
    NSEXPLOTO(image.data(), c.x1, c.y1, c.x2, c.y2, c.tox, c.toy);
    EXPECT_EQ(frames.size(), c.steps);
    // The print origin is left at the window's top left corner, so PRAT positions that follow
    // count from there.
    EXPECT_EQ(PXOFF, c.tox);
    EXPECT_EQ(PYOFF, c.toy);
  }
}

TEST_F(ExplodeTest, FirstStepShowsTheFramesCornersAtTheCentre) {
  // 67 x 9 at (6, 8): centre column 39, row 12. The first step is two columns
  // by one row of each corner; the bottom corners, written last, show.
  const auto image = numbered_image();
  NSEXPLOTO(image.data(), 0, 0, 66, 8, 6, 8);
  // A fatal check, since front() on an empty vector is undefined.
  ASSERT_FALSE(frames.empty());
  const auto& first = frames.front();
  std::vector<std::pair<int, int>> changed;
  // Cell i lies at column i % 80, row i / 80: cell 998 is column 38, row 12.
  for (int i = 0; i < 2000; ++i)
    if (first[i * 2] != '.' || first[i * 2 + 1] != 0x4E) changed.emplace_back(i % 80, i / 80);
  // Left corners cover columns 38 and 39, right corners 39 and 40. They overlap at 39, where
  // source column 65 is expected, so the right corner must be written after the left one.
  const std::vector<std::pair<int, int>> expected = {{38, 12}, {39, 12}, {40, 12}};
  EXPECT_EQ(changed, expected);
  auto source = [&](int column, int row) {
    return std::pair<int, int>(first[(row * 80 + column) * 2], first[(row * 80 + column) * 2 + 1]);
  };
  EXPECT_EQ(source(38, 12), std::make_pair(0x20 + 0, 0x10 + 8));
  EXPECT_EQ(source(39, 12), std::make_pair(0x20 + 65, 0x10 + 8));
  EXPECT_EQ(source(40, 12), std::make_pair(0x20 + 66, 0x10 + 8));
}

TEST_F(ExplodeTest, FinalWindowAndShadowCells) {
  struct Case {
    int x1, y1, x2, y2, tox, toy;
    // Screen cells expected to be shaded. The right shadow is two columns wide and starts one row
    // below the window's top; the lower one starts two columns in from its left edge. A window on
    // columns 20 to 24, rows 5 to 7, shades columns 25 and 26 on rows 6 to 8 and columns 22 to 24
    // on row 8.
    std::set<std::pair<int, int>> shadow;
  };
  const std::vector<Case> cases = {
      {10, 10, 10, 10, 10, 10, {{11, 11}, {12, 11}}},  // 1 x 1: nothing below
      {2, 2, 6, 4, 20, 5,
       {{22, 8}, {23, 8}, {24, 8}, {25, 6}, {26, 6}, {25, 7}, {26, 7}, {25, 8}, {26, 8}}},
      // Bottom row 24: no shadow below, the right one stops at the last row.
      {2, 2, 6, 4, 20, 22, {{25, 23}, {26, 23}, {25, 24}, {26, 24}}},
      // Right column 78: a one-column right shadow.
      {2, 2, 6, 4, 74, 5, {{76, 8}, {77, 8}, {78, 8}, {79, 6}, {79, 7}, {79, 8}}},
      // Right column 79: none on the right.
      {2, 2, 6, 4, 75, 5, {{77, 8}, {78, 8}, {79, 8}}},
  };
  const auto image = numbered_image();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.tox << "," << c.toy);
    fill_screen('.', 0x4E);
    EXPLODETO(image.data(), c.x1, c.y1, c.x2, c.y2, c.tox, c.toy);
    const int right = c.tox + c.x2 - c.x1;
    const int bottom = c.toy + c.y2 - c.y1;
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) {
        SCOPED_TRACE(testing::Message() << column << "," << row);
        if (column >= c.tox && column <= right && row >= c.toy && row <= bottom) {
          // Undoes the move to find the source cell: with source corner (2, 2) shown at (20, 5),
          // screen cell (22, 6) comes from (4, 3).
          int from_column = c.x1 + column - c.tox;
          int from_row = c.y1 + row - c.toy;
          EXPECT_EQ(glyph_at(column, row), 0x20 + from_column);
          EXPECT_EQ(attribute_at(column, row), 0x10 + from_row);
        } else {
          EXPECT_EQ(glyph_at(column, row), '.');
          // A shadow changes the attribute alone; the glyph beneath stays.
          EXPECT_EQ(attribute_at(column, row), c.shadow.count({column, row}) ? 0x06 : 0x4E);
        }
      }
  }
}

TEST_F(ExplodeTest, ExplodeKeepsPlaceAndNsexplotoCastsNoShadow) {
  const auto image = numbered_image();
  EXPLODE(image.data(), 30, 10, 34, 12);
  EXPECT_EQ(glyph_at(30, 10), 0x20 + 30);
  EXPECT_EQ(attribute_at(34, 12), 0x10 + 12);
  EXPECT_EQ(attribute_at(35, 11), 0x06);
  EXPECT_EQ(PXOFF, 30);
  EXPECT_EQ(PYOFF, 10);
  // Wipes the shadow EXPLODE left, which would otherwise fail the two checks below.
  fill_screen('.', 0x4E);
  NSEXPLOTO(image.data(), 30, 10, 34, 12, 30, 10);
  EXPECT_EQ(attribute_at(35, 11), 0x4E);
  EXPECT_EQ(attribute_at(33, 13), 0x4E);
}

TEST(Scncolor, AttributesOnEachDisplay) {
  struct Case {
    int attribute;
    int monochrome;
  };
  // In these cases background 7 gives 0x70 whatever the foreground or blink bit (0xF1). Other
  // backgrounds turn black, with 0x0F for a bright foreground and 0x07 for a dim one; 0x8E and
  // 0xCE keep their blink bit and give 0x8F.
  const Case cases[] = {{0x4F, 0x0F}, {0x1E, 0x0F}, {0x70, 0x70}, {0x7F, 0x70}, {0x8E, 0x8F},
                        {0x07, 0x07}, {0xF1, 0x70}, {0x31, 0x07}, {0x00, 0x07}, {0xCE, 0x8F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    COLOR = 1;
    EXPECT_EQ(SCNCOLOR(c.attribute), c.attribute);
    SSTATR(c.attribute);
    EXPECT_EQ(CURATR, c.attribute);
    COLOR = 0;
    EXPECT_EQ(SCNCOLOR(c.attribute), c.monochrome);
    SSTATR(c.attribute);
    EXPECT_EQ(CURATR, c.monochrome);
  }
  // There is no fixture here, so the shared display flag and current attribute are put back by
  // hand.
  COLOR = 1;
  SETATR(7);
}

TEST(Monoscn, DimHalfBlocksBecomeBlanks) {
  struct Case {
    uint8_t glyph, attribute, mono_glyph, mono_attribute;
  };
  // Half blocks 0xDC and 0xDF become blanks when the foreground's bright bit is clear, as in 0x04
  // and 0x71; with 0x0C or 0x1E they stay. The full block 0xDB stays even when dim.
  const Case cases[] = {
      {0xDC, 0x04, ' ', 0x07},  {0xDF, 0x71, ' ', 0x70},  {0xDC, 0x0C, 0xDC, 0x0F},
      {0xDF, 0x1E, 0xDF, 0x0F}, {'A', 0x4F, 'A', 0x0F},   {0xDB, 0x02, 0xDB, 0x07},
  };
  std::vector<uint8_t> image(4000, 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    image[i * 2] = cases[i].glyph;
    image[i * 2 + 1] = cases[i].attribute;
  }
  image[3998] = 0xDC;  // the last cell is adapted too
  image[3999] = 0x06;
  const std::vector<uint8_t> original = image;
  COLOR = 1;
  // The image is adapted in place and the same pointer returned; on a colour display its bytes
  // must not change.
  EXPECT_EQ(MONOSCN(image.data()), image.data());
  EXPECT_EQ(image, original);
  COLOR = 0;
  EXPECT_EQ(MONOSCN(image.data()), image.data());
  COLOR = 1;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(image[i * 2], cases[i].mono_glyph);
    EXPECT_EQ(image[i * 2 + 1], cases[i].mono_attribute);
  }
  EXPECT_EQ(image[3998], ' ');
  EXPECT_EQ(image[3999], 0x07);
  EXPECT_EQ(image[2000], 0x00);  // a blank cell stays character 0
  EXPECT_EQ(image[2001], 0x07);
}

}  // namespace
