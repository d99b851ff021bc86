// PATMATCH over a table of answers and patterns: wildcards, the one-character
// "@", folding of A to Z only, and the whole answer against the whole pattern.
#include <gtest/gtest.h>

#include "talplrpt/talplrpt.h"

namespace {

struct MatchCase {
  const char* answer;
  const char* pattern;
  // Compared for equality with what PATMATCH returns, so a match has to give exactly 1, not just
  // any nonzero value.
  int matches;
};

TEST(Patmatch, Table) {
  // In "abcbc" against "a*bc" the star has to take the first "bc" too, since stopping there leaves
  // "bc" over. The pairs "\xc4" with "\xe4" and "[" with "{" differ by 32, as "A" and "a" do, so
  // folding by that bit alone would wrongly match them.
  const MatchCase cases[] = {
      {"Yes", "y*", 1},          {"YEAH", "y*", 1},        {"yes", "y*", 1},
      {"No", "y*", 0},           {"No", "n*", 1},          {"maybe", "*", 1},
      {"", "*", 1},              {"", "", 1},              {"", "a", 0},
      {"a", "", 0},              {"abc", "a*", 1},         {"A", "a*", 1},
      {"abc", "abc", 1},         {"ABC", "abc", 1},        {"abcd", "abc", 0},
      {"ab", "abc", 0},          {"abc", "a@c", 1},        {"ac", "a@c", 0},
      {"a@c", "a@c", 1},         {"abc", "@@@", 1},        {"abcd", "@@@", 0},
      {"abc", "***", 1},         {"abc", "a**c", 1},       {"ac", "a*c", 1},
      {"abcbc", "a*bc", 1},      {"abcbd", "a*bc", 0},     {"mississippi", "m*iss*ppi", 1},
      {"mississippi", "m*iss*ppx", 0},                      {"aXbXc", "*x*x*", 1},
      {"Pacific Ocean", "pacific ocean", 1},                {"xay", "*a", 0},
      {"\xc4", "\xe4", 0},       {"[", "{", 0},            {"abc", "*@", 1},
      {"", "@", 0},              {"ab", "*@*@*", 1},       {"a", "*@*@*", 0},
  };
  // A failed row does not stop the loop, so one run reports every mismatch.
  for (const MatchCase& c : cases)
    EXPECT_EQ(PATMATCH(c.answer, c.pattern), c.matches)
        << "answer \"" << c.answer << "\" pattern \"" << c.pattern << '"';
}

}  // namespace
