// The shared string routines: case-insensitive comparison, padded copies,
// leading blanks and trailing white space.
#include <gtest/gtest.h>

#include <cstring>

#include "core/core.h"

namespace {

// Feeds tables and pre-filled buffers to the string routines and checks both the numbers returned
// and the bytes left behind. A CompareCase row goes through SAMEAS, which wants two equal strings,
// and SAMETO, which accepts a as a prefix of b, so "ab" against "ABC" gives 0 and 1. The tests
// share no state.
struct CompareCase {
  const char* a;
  const char* b;
  int same_as;
  int same_to;
};

TEST(Strings, Comparisons) {
  const CompareCase cases[] = {
      {"", "", 1, 1},          {"ab", "ABC", 0, 1},      {"ABC", "ab", 0, 0},
      {"Modem", "MODEM", 1, 1}, {"", "x", 0, 1},         {"x", "", 0, 0},
      {"a-z", "A-Z", 1, 1},     {"\xe4", "\xc4", 0, 0},   // only A-Z fold
      {"abc", "abd", 0, 0},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(SAMEAS(c.a, c.b), c.same_as) << '"' << c.a << "\" \"" << c.b << '"';
    EXPECT_EQ(SAMETO(c.a, c.b), c.same_to) << '"' << c.a << "\" \"" << c.b << '"';
  }
}

// The size counts the terminator: 5 keeps "seve" and a zero. The X bytes behind it show a write
// past the field.
TEST(Strings, PadcpyAlwaysTerminatesAndFills) {
  char field[8];
  std::memset(field, 'X', sizeof field);
  PADCPY(field, "seventy", 5);
  EXPECT_EQ(std::memcmp(field, "seve\0XXX", 8), 0);

  std::memset(field, 'X', sizeof field);
  PADCPY(field, "ab", 6);
  EXPECT_EQ(std::memcmp(field, "ab\0\0\0\0XX", 8), 0);

  // Size 0 leaves no room even for a terminator, so the field must stay as it was.
  std::memset(field, 'X', sizeof field);
  PADCPY(field, "ab", 0);
  EXPECT_EQ(field[0], 'X');

  PADCPY(field, "ab", 1);
  EXPECT_EQ(field[0], '\0');
  EXPECT_EQ(field[1], 'X');
}

TEST(Strings, SkipspSkipsOnlySpaces) {
  EXPECT_STREQ(SKIPSP("   abc"), "abc");
  EXPECT_STREQ(SKIPSP("\t abc"), "\t abc");
  EXPECT_STREQ(SKIPSP("   "), "");
}

struct TrimCase {
  const char* text;
  int length;
  const char* trimmed;
};

TEST(Strings, TrailingWhiteSpace) {
  const TrimCase cases[] = {
      {"abc \x1a\r", 3, "abc"},  {"abc", 3, "abc"},     {"", 0, ""},
      {" \t\r\n\v\f\x1a", 0, ""}, {"  a b  ", 5, "  a b"}, {"a\x1a" "b\n", 3, "a\x1a" "b"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(TRMLEN(c.text), c.length) << c.text;
    char buffer[32];
    // TRIMEND cuts in place, so it gets a copy. For the first row 6 characters shrink to 3 and it
    // returns 3.
    std::strcpy(buffer, c.text);
    int full = static_cast<int>(std::strlen(buffer));
    EXPECT_EQ(TRIMEND(buffer), full - c.length) << c.text;
    EXPECT_STREQ(buffer, c.trimmed);
  }
}

}  // namespace
