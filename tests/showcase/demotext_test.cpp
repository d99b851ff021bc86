// The slide texts: line counts, colours and line ends of each table, line
// lengths, and the fixed pieces the show's pictures are drawn around.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "showcase/showcase.h"

namespace {

struct Table {
  const char* name;
  const unsigned char* text;
  size_t lines;
  std::set<int> colours;
  bool ends_with_line_end;
};

// Splits a table into its lines as drawn (colour bytes removed) and the
// colours it selects.
struct Parsed {
  std::vector<std::string> lines{std::string()};
  std::set<int> colours;
  bool ends_with_line_end = false;
};

Parsed parse(const unsigned char* text) {
  Parsed p;
  for (const unsigned char* s = text; *s; ++s) {
    if (*s >= 0x80) {
      p.colours.insert(*s - 0x80);
    } else if (*s == '\n') {
      p.lines.emplace_back();
    } else {
      p.lines.back() += static_cast<char>(*s);
    }
    p.ends_with_line_end = *s == '\n';
  }
  // A final line end closes the last line rather than opening a new one.
  if (p.ends_with_line_end) p.lines.pop_back();
  return p;
}

const Table kTables[] = {
    {"DEMOM1", DEMOM1, 10, {0, 3}, false},     {"DEMOM1A", DEMOM1A, 9, {0}, false},
    {"DEMOM1B", DEMOM1B, 3, {0, 6}, false},    {"DEMOM1C", DEMOM1C, 3, {0, 6}, false},
    {"DEMOM1D", DEMOM1D, 4, {0}, false},       {"DEMOM1E", DEMOM1E, 3, {0}, false},
    {"DEMOM1F", DEMOM1F, 2, {0, 3}, false},    {"DEMOM2", DEMOM2, 13, {0, 6}, false},
    {"DEMOM2A", DEMOM2A, 7, {0, 6}, false},    {"DEMOM2A1", DEMOM2A1, 3, {0}, false},
    {"DEMOM2B", DEMOM2B, 4, {0}, false},       {"DEMOM3", DEMOM3, 11, {6, 0, 3}, false},
    {"DEMOM3A", DEMOM3A, 5, {0, 3}, false},    {"DEMOM3B", DEMOM3B, 4, {3, 0}, false},
    {"DEMOM3C", DEMOM3C, 4, {0, 3}, false},    {"DEMOM3D", DEMOM3D, 5, {0, 3}, false},
    {"DEMOM4", DEMOM4, 7, {0}, false},         {"DEMOM4A", DEMOM4A, 4, {0, 2}, true},
    {"DEMOM4A1", DEMOM4A1, 1, {0, 1}, true},   {"DEMOM4A2", DEMOM4A2, 1, {1}, false},
    {"DEMOM4B", DEMOM4B, 4, {0}, false},       {"DEMOM4C", DEMOM4C, 5, {0, 3}, false},
    {"DEMOM4D", DEMOM4D, 5, {0, 8}, false},    {"DEMOM4F", DEMOM4F, 4, {0}, false},
    {"DEMOM4G", DEMOM4G, 5, {0}, false},       {"DEMOM4H", DEMOM4H, 5, {0}, false},
};

TEST(SlideText, EveryTableHasItsShape) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    ASSERT_GE(t.text[0], 0x80) << "a table begins with a colour byte";
    Parsed p = parse(t.text);
    EXPECT_EQ(p.lines.size(), t.lines);
    EXPECT_EQ(p.colours, t.colours);
    EXPECT_EQ(p.ends_with_line_end, t.ends_with_line_end);
    for (const std::string& line : p.lines) {
      EXPECT_LE(line.size(), 66u) << line;
      for (char c : line) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\t') << "in: " << line;
    }
  }
}

TEST(SlideText, FixedPieces) {
  Parsed m1 = parse(DEMOM1);
  EXPECT_EQ(m1.lines[0], "The Velto BBS is a multi-user Bulletin Board System that can");
  // "256" in yellow between white words on the second line.
  std::string second(reinterpret_cast<const char*>(DEMOM1));
  second = second.substr(second.find('\n') + 1);
  second = second.substr(0, second.find('\n'));
  EXPECT_NE(second.find(" " "\x83" "256" "\x80" " "), std::string::npos) << second;

  std::string m1b(reinterpret_cast<const char*>(DEMOM1B));
  size_t line2 = m1b.find('\n') + 1;
  EXPECT_EQ(m1b.find("\x86Linkrack\x80"), line2);

  EXPECT_STREQ(reinterpret_cast<const char*>(DEMOM4A2), "\x81...but not to these:");

  Parsed m2b = parse(DEMOM2B);
  EXPECT_EQ(m2b.lines.back(), std::string(47, ' ') + "access the BBS.");
}

}  // namespace
