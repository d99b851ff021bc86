// SHOWPROG prints only from the first cell that changed: the screen and the
// cursor must end up exactly as printing every text whole at column 38 of
// row 10 leaves them, whatever the texts hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

namespace {

struct Shown {
  std::string cells;
  int column, row;
};

Shown run(const std::vector<std::string>& texts, bool whole) {
  platform::testing::reset();
  READWIN();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i == 2) SSTATR(0x1E);  // an attribute change on the way
    if (whole) {
      LOCATE(38, 10);
      PRINTF("%s", texts[i].c_str());
    } else {
      SHOWPROG(texts[i].c_str());
    }
  }
  Shown s{std::string(reinterpret_cast<const char*>(FRZSEG()), 4000), CURCURX(), CURCURY()};
  UNFREZ();
  return s;
}

TEST(Showprog, SameScreenAsPrintingWhole) {
  const std::vector<std::vector<std::string>> cases = {
      {"FEEDBACK04 ", "FEEDBACK03 ", "FEEDBACK02 ", "FEEDBACK01 ", "Games   03 "},
      {"POLL1   01 ", "POLL1   01 ", "POLL1   1", "POLL1   10 "},  // shorter text leaves the tail
      {"100% done  ", "100%s done ", "%d%%%s     ", "100% dona  "},
      {"abc\bdefghij", "abcdefghijk", "ab\tcdefghij", "ab\x07" "cdefghij"},
      {"\x1b[1mPOLL  ", "\x0c" "cleared   ", "POLL1   02 "},
  };
  for (const auto& texts : cases) {
    Shown by_parts = run(texts, false);
    Shown whole = run(texts, true);
    EXPECT_EQ(by_parts.cells, whole.cells) << texts[0];
    EXPECT_EQ(by_parts.column, whole.column) << texts[0];
    EXPECT_EQ(by_parts.row, whole.row) << texts[0];
  }
}

}  // namespace
