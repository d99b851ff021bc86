// Keys through GETCH, GETCHC, KBHIT and LASCAN from scripted BIOS key codes,
// and the cursor-size stack with the shapes it gives each display.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/testing.h"
#include "platform/video.h"
#include "screen/screen.h"

namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::reset(); }
  void TearDown() override { platform::testing::reset(); }
};

TEST_F(KeysTest, GetchGivesExtendedKeysInTwoSteps) {
  platform::push_key(0x3B00);  // F1
  platform::push_key(0x1E61);  // a
  EXPECT_EQ(KBHIT(), 1);
  EXPECT_EQ(GETCH(), 0);
  EXPECT_EQ(LASCAN(), 0x3B);
  EXPECT_EQ(KBHIT(), 1);
  EXPECT_EQ(GETCH(), 0x3B);
  EXPECT_EQ(LASCAN(), 0x3B);
  EXPECT_EQ(GETCH(), 'a');
  EXPECT_EQ(LASCAN(), 0x1E);
  platform::push_key(0x3062);  // nothing pending after an ordinary key
  EXPECT_EQ(GETCH(), 'b');
}

TEST_F(KeysTest, GetchcGivesOneValuePerKey) {
  struct Case {
    uint16_t bios;
    int value;
    int scan;
  };
  const Case cases[] = {
      {0x3B00, 0x3B00, 0x3B}, {0x4800, 0x4800, 0x48}, {0x0F00, 0x0F00, 0x0F},
      {0x1C0D, 0x0D, 0x1C},   {0x011B, 0x1B, 0x01},   {0x1E61, 'a', 0x1E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bios);
    platform::push_key(c.bios);
    EXPECT_EQ(GETCHC(), c.value);
    EXPECT_EQ(LASCAN(), c.scan);
    platform::push_key(0x2D78);  // GETCHC leaves no scan code pending
    EXPECT_EQ(GETCH(), 'x');
  }
}

struct Shape {
  int start;
  int end;
};

Shape shape_now() {
  uint8_t start = 0;
  uint8_t end = 0;
  platform::get_cursor_shape(start, end);
  return {start, end};
}

void expect_shape(Shape expected) {
  Shape shape = shape_now();
  EXPECT_EQ(shape.start, expected.start);
  EXPECT_EQ(shape.end, expected.end);
}

TEST_F(KeysTest, CursorStackRestoresEarlierSizes) {
  for (int i = 0; i < 10; ++i) CURSIZ(1);  // a stack of underlines
  CURSIZ(0);
  CURSIZ(2);
  EXPECT_EQ(CURCURS(), 2);
  expect_shape({4, 7});
  RSTCUR();
  EXPECT_EQ(CURCURS(), 0);
  expect_shape({0x20, 0});  // still hidden
  RSTCUR();
  EXPECT_EQ(CURCURS(), 1);
  expect_shape({6, 7});

  // Ten entries: popping past the bottom keeps repeating the last entry...
  for (int i = 0; i < 10; ++i) CURSIZ(1);
  CURSIZ(0);
  for (int i = 0; i < 9; ++i) CURSIZ(2);
  for (int i = 0; i < 9; ++i) RSTCUR();
  EXPECT_EQ(CURCURS(), 0);
  RSTCUR();
  RSTCUR();
  EXPECT_EQ(CURCURS(), 0);
  // ... and an eleventh push loses the oldest.
  CURSIZ(0);
  for (int i = 0; i < 10; ++i) CURSIZ(2);
  for (int i = 0; i < 11; ++i) RSTCUR();
  EXPECT_EQ(CURCURS(), 2);
  for (int i = 0; i < 10; ++i) CURSIZ(1);
}

TEST_F(KeysTest, CursorShapesFollowTheVideoMode) {
  struct Case {
    int mode;
    int size;
    Shape shape;
  };
  const Case cases[] = {
      {3, 0, {0x20, 0}}, {3, 1, {6, 7}},   {3, 2, {4, 7}},
      {7, 0, {0x20, 0}}, {7, 1, {11, 12}}, {7, 2, {6, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size);
    platform::testing::set_video_mode(c.mode);
    CURSIZ(c.size);
    expect_shape(c.shape);
    RSTCUR();
  }
}

}  // namespace
