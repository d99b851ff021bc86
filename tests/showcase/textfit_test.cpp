// Every slide text fits the demo picture it is typed over: the cells its
// characters are drawn in hold only the picture's black background, inside
// the white mat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/graphics.h"
#include "showcase/showcase.h"
#include "tools/imgconv/imgparts.h"

namespace {

// One text and the picture it is typed over. x counts from the picture's left edge, y from the top
// of the screen.
struct Slide {
  const char* picture;
  const char* table_name;
  const unsigned char* table;
  int x;
  int y;  // -1: below the previous text
};

// Order matters: an entry with y of -1 takes its row from the entry before it, so DEMOM4A,
// DEMOM4A1 and DEMOM4A2 must stay together.
const Slide kSlides[] = {
    {"demom3", "DEMOM3", DEMOM3, 15, 16},       {"demom3a", "DEMOM3A", DEMOM3A, 15, 16},
    {"demom3b", "DEMOM3B", DEMOM3B, 15, 16},    {"demom3c", "DEMOM3C", DEMOM3C, 15, 16},
    {"demom3d", "DEMOM3D", DEMOM3D, 15, 16},    {"demom4", "DEMOM4", DEMOM4, 15, 16},
    {"demom4a", "DEMOM4A", DEMOM4A, 15, 12},    {"demom4a", "DEMOM4A1", DEMOM4A1, 15, -1},
    {"demom4a", "DEMOM4A2", DEMOM4A2, 15, -1},  {"demom4b", "DEMOM4B", DEMOM4B, 15, 16},
    {"demom4c", "DEMOM4C", DEMOM4C, 15, 16},    {"demom4d", "DEMOM4D", DEMOM4D, 15, 16},
    {"demom4f", "DEMOM4F", DEMOM4F, 15, 16},    {"demom4g", "DEMOM4G", DEMOM4G, 15, 16},
    {"demom1", "DEMOM1", DEMOM1, 15, 100},      {"demom1a", "DEMOM1A", DEMOM1A, 15, 100},
    {"demom1b", "DEMOM1B", DEMOM1B, 10, 16},    {"demom1c", "DEMOM1C", DEMOM1C, 10, 16},
    {"demom1d", "DEMOM1D", DEMOM1D, 10, 16},    {"demom1e", "DEMOM1E", DEMOM1E, 10, 16},
    {"demom1f", "DEMOM1F", DEMOM1F, 15, 16},    {"demom2", "DEMOM2", DEMOM2, 15, 16},
    {"demom2a", "DEMOM2A", DEMOM2A, 15, 16},    {"demom2a", "DEMOM2A1", DEMOM2A1, 15, 16},
    {"demom2b", "DEMOM2B", DEMOM2B, 15, 8},     {"demom4h", "DEMOM4H", DEMOM4H, 15, 16},
};

constexpr int kPictureLeft = 12;  // where a picture's left part is placed
constexpr int kPictureTop = 5;
constexpr int kMatLeft = 640 - kPictureLeft;  // the white mat's right strip
constexpr int kBlack = 15;

// The screen columns [left, right) of the text a line draws from line_x,
// run by run between blanks and tab stops.
struct TextRun {
  int left;
  int right;
};
// Blanks and tabs move x but give no run, so the gaps between words are not checked against the
// picture.
std::vector<TextRun> runs(int line_x, const std::string& line) {
  std::vector<TextRun> out;
  int x = line_x;
  std::string word;
  // The empty check keeps repeated blanks from adding zero-width runs.
  auto flush = [&] {
    if (word.empty()) return;
    const int w = textwidth(word.c_str());
    out.push_back({x, x + w});
    x += w;
    word.clear();
  };
  for (char c : line) {
    if (c == ' ') {
      flush();
      x += textwidth(" ");
    } else if (c == '\t') {
      flush();
      // The word is flushed first because the next stop depends on where it ended.
      x = TABSTOP(line_x, x);
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

TEST(TextFit, EverySlideTextLeavesThePictureUncovered) {
  // Must come before any measuring, since textheight and textwidth depend on the current font.
  settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
  const int line_height = textheight("A");
  int yp = 0;
  for (const Slide& s : kSlides) {
    SCOPED_TRACE(std::string(s.picture) + " / " + s.table_name);
    imgparts::Picture picture;
    std::string error;
    ASSERT_TRUE(imgparts::read_parts(std::string(VELTO_PICTURES) + "/" + s.picture, picture, error))
        << error;
    // Otherwise yp carries over; it moves only at a newline, so a text with no final newline
    // leaves it on its last row.
    if (s.y >= 0) yp = s.y;
    std::string line;
    auto check_line = [&] {
      const int line_x = kPictureLeft + s.x;
      for (const TextRun& run : runs(line_x, line)) {
        EXPECT_LT(run.right, kMatLeft) << line;
        for (int y = yp; y < yp + line_height; ++y)
          for (int x = run.left; x < run.right; ++x) {
            // With x 15 and y 16, the first cell starts at screen (27, 16), which is picture pixel
            // (15, 11).
            int px = x - kPictureLeft, py = y - kPictureTop;
            if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) continue;
            // A failed ASSERT returns from the lambda only: it ends this line's check at the first
            // bad pixel, and later lines still run.
            ASSERT_EQ(picture.at(px, py), kBlack) << "at (" << x << ", " << y << ") under: " << line;
          }
      }
    };
    for (const unsigned char* p = s.table; *p; ++p) {
      // Bytes from 0x80 up are left out of the line and take no width.
      if (*p >= 0x80) continue;
      if (*p == '\n') {
        check_line();
        line.clear();
        yp += line_height;
      } else {
        line += static_cast<char>(*p);
      }
    }
    // Checks a last line with no newline; after a final newline the line is empty and yields no
    // runs.
    check_line();
  }
}

}  // namespace
