// DETAB: tabs to the next multiple of 8 columns, counted in the line as
// expanded so far, and a tab that would make the line 255 characters or
// longer left as it is.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "talplrpt/talplrpt.h"

namespace {

struct DetabCase {
  std::string line;
  std::string expanded;
};

TEST(Detab, Table) {
  const DetabCase cases[] = {
      {"", ""},
      {"no tabs", "no tabs"},
      {"\t", std::string(8, ' ')},
      {"a\tb", "a       b"},
      {"1234567\tx", "1234567 x"},
      {"12345678\tx", "12345678        x"},
      {"\t\t", std::string(16, ' ')},
      {"ab\tcd\te", "ab      cd      e"},
      // A tab at column 240 needs 8 blanks.
      {std::string(240, 'x') + "\t", std::string(248, 'x').replace(240, 8, 8, ' ')},
      // 250 + tab: 6 blanks would give 256 characters with the 'y'; it stays.
      {std::string(250, 'x') + "\ty", std::string(250, 'x') + "\ty"},
      {std::string(246, 'x') + "\ty", std::string(246, 'x') + "  y"},
      // The boundary: expanded to 254 characters it goes, to 255 it stays.
      {std::string(240, 'x') + "\t" + std::string(6, 'z'),
       std::string(240, 'x') + std::string(8, ' ') + std::string(6, 'z')},
      {std::string(240, 'x') + "\t" + std::string(7, 'z'), std::string(240, 'x') + "\t" + std::string(7, 'z')},
  };
  for (const DetabCase& c : cases) {
    char line[255];
    ASSERT_LT(c.line.size(), sizeof line);
    std::memcpy(line, c.line.c_str(), c.line.size() + 1);
    DETAB(line);
    EXPECT_EQ(std::string(line), c.expanded) << "line of " << c.line.size() << ": " << c.line;
  }
}

}  // namespace
