// SHOWPROG prints only from the first cell that changed: the screen and the
// cursor must end up exactly as printing every text whole at column 38 of
// row 10 leaves them, whatever the texts hold.
#include <gtest/gtest.h>

#include <cstdio>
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

// The readers hand every line to PROGLINE, which prints only now and then
// through SHOWPROG; after PROGDONE the screen and the cursor are as if every
// line's first 11 characters had been printed whole.
TEST(Showprog, HeldBackLinesEndAsIfEachWasPrinted) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1500; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "POLL%-4d%02d user%d M P answer", i % 7, i % 20 + 1, i);
    lines.push_back(line);
  }
  lines[700] = "POLL1   1";                // shorter: leaves the tail of the line before
  lines[1100] = "ab\bcdefghijk user";      // a control character acts at once
  lines[1101] = "POLL2   03 user M P x";
  lines.push_back("POLL4   17 user M P y");
  lines.push_back("POLL3   1");              // the last one shorter than the one before

  platform::testing::reset();
  READWIN();
  for (const std::string& line : lines) {
    LOCATE(38, 10);
    PRINTF("%s", line.substr(0, 11).c_str());
  }
  Shown whole{std::string(reinterpret_cast<const char*>(FRZSEG()), 4000), CURCURX(), CURCURY()};
  UNFREZ();

  platform::testing::reset();
  READWIN();
  for (const std::string& line : lines) PROGLINE(line.c_str(), line.size());
  PROGDONE();
  Shown held{std::string(reinterpret_cast<const char*>(FRZSEG()), 4000), CURCURX(), CURCURY()};
  UNFREZ();

  EXPECT_EQ(held.cells, whole.cells);
  EXPECT_EQ(held.column, whole.column);
  EXPECT_EQ(held.row, whole.row);
}

}  // namespace
