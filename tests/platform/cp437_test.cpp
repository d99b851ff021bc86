// Code page 437 both ways, from one table of cases (the glyphs where
// published tables disagree are pinned here), and every code round trip.
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

struct GlyphCase {
  int code;
  const char* utf8;
  char32_t point;
};

const GlyphCase kCases[] = {
    {0x01, "☺", 0x263A}, {0x02, "☻", 0x263B}, {0x07, "•", 0x2022}, {0x0A, "◙", 0x25D9},
    {0x0D, "♪", 0x266A}, {0x10, "►", 0x25BA}, {0x11, "◄", 0x25C4}, {0x1B, "←", 0x2190},
    {0x1F, "▼", 0x25BC}, {0x20, " ", 0x0020}, {0x41, "A", 0x0041}, {0x7E, "~", 0x007E},
    {0x7F, "⌂", 0x2302}, {0x80, "Ç", 0x00C7}, {0x9E, "₧", 0x20A7}, {0xB0, "░", 0x2591},
    {0xB3, "│", 0x2502}, {0xC9, "╔", 0x2554}, {0xDB, "█", 0x2588}, {0xDC, "▄", 0x2584},
    {0xDF, "▀", 0x2580}, {0xE1, "ß", 0x00DF}, {0xE6, "µ", 0x00B5}, {0xEE, "ε", 0x03B5},
    {0xF9, "∙", 0x2219}, {0xFA, "·", 0x00B7}, {0xFE, "■", 0x25A0}, {0xFF, "\u00a0", 0x00A0},
};

TEST(Cp437, GlyphsBothWays) {
  for (const GlyphCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
    auto code = static_cast<uint8_t>(c.code);
    EXPECT_STREQ(platform::cp437_utf8(code), c.utf8);
    EXPECT_EQ(platform::cp437_unicode(code), c.point);
    EXPECT_EQ(platform::cp437_from_unicode(c.point), c.code);
  }
}

TEST(Cp437, EveryCodeHasItsOwnGlyph) {
  // 00h is drawn as the blank; every other code comes back as itself.
  EXPECT_EQ(platform::cp437_unicode(0), U' ');
  for (int code = 1; code < 256; ++code) {
    char32_t point = platform::cp437_unicode(static_cast<uint8_t>(code));
    EXPECT_FALSE(point < 0x20 || point == 0x7F) << "control character for " << code;
    EXPECT_EQ(platform::cp437_from_unicode(point), code) << "code " << code;
  }
}

TEST(Cp437, VariantsAndStrangers) {
  struct {
    char32_t point;
    int code;
  } const cases[] = {{0x25B6, 0x10}, {0x25C0, 0x11}, {0x03B2, 0xE1}, {0x03BC, 0xE6},
                     {0x2208, 0xEE}, {0x20AC, -1},   {0x4E2D, -1},   {0x0000, -1},
                     {0x0007, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::cp437_from_unicode(c.point), c.code) << std::hex << static_cast<uint32_t>(c.point);
}

// For terminals without Unicode: plain ASCII and the VT100 line-drawing set.
TEST(Cp437, PlainAndLineDrawingForms) {
  struct {
    int code;
    char ascii;
    char line;  // 0: no line-drawing form
  } const cases[] = {
      {0x41, 'A', 0},   {0x7E, '~', 0},   {0x00, ' ', 0},   {0x01, 'o', 0},   {0x10, '>', '+'},
      {0x11, '<', ','}, {0x7F, '^', 0},   {0x82, 'e', 0},   {0x8E, 'A', 0},   {0x9C, 'L', '}'},
      {0xA4, 'n', 0},   {0xB0, '#', 'a'}, {0xB2, '#', 'a'}, {0xB3, '|', 'x'}, {0xBA, '|', 'x'},
      {0xBB, '+', 'k'}, {0xC4, '-', 'q'}, {0xC5, '+', 'n'}, {0xC9, '+', 'l'}, {0xCD, '=', 'q'},
      {0xD9, '+', 'j'}, {0xDA, '+', 'l'}, {0xDB, '#', '0'}, {0xDC, '_', 0},   {0xDF, '-', 0},
      {0xE1, 'B', 0},   {0xE3, 'p', '{'}, {0xF1, '+', 'g'}, {0xF8, 'o', 'f'}, {0xFF, ' ', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
    EXPECT_EQ(platform::cp437_ascii(static_cast<uint8_t>(c.code)), c.ascii);
    EXPECT_EQ(platform::cp437_line_drawing(static_cast<uint8_t>(c.code)), c.line);
  }
  // Every code has a printable ASCII form, and the printable ASCII codes are themselves.
  for (int code = 0; code < 256; ++code) {
    const char a = platform::cp437_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(a, code);
    }
  }
}

}  // namespace
