// STPANSI and PADSTR on tables of texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/screen.h"

namespace {

struct StripCase {
  const char* input;
  const char* expected;
};

class StpansiTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StpansiTest, RemovesCompleteSequencesOnly) {
  char text[128];
  std::strcpy(text, GetParam().input);
  STPANSI(text);
  EXPECT_STREQ(text, GetParam().expected) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StpansiTest,
    ::testing::Values(
        StripCase{"\x1b[1;31mPoll", "Poll"},                   // bold red before the word
        StripCase{"\x1b" "xPoll", "\x1b" "xPoll"},             // ESC not followed by "["
        StripCase{"A\x1b[0mB\x1b[32mC", "ABC"},                // several, scanning resumes in place
        StripCase{"\x1b[1m\x1b[33mX", "X"},                    // back to back
        StripCase{"\x1b[1;3", "\x1b[1;3"},                     // text ends before the letter
        StripCase{"Q\x1b[12", "Q\x1b[12"},
        StripCase{"\x1b[1[2mZ", "\x1b[1[2mZ"},                 // a second "[" gives it up
        StripCase{"\x1b[1[\x1b[2mZ", "\x1b[1[Z"},              // scanning goes on after that "["
        StripCase{"\x1b\x1b[mW", "\x1bW"},                     // ESC ESC [ m: the second ESC starts one
        StripCase{"100% sure", "100% sure"},
        StripCase{"", ""}));

struct PadCase {
  const char* input;
  int size;
  const char* expected;
};

class PadstrTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadstrTest, PadsToSizeLessOne) {
  char text[32];
  std::memset(text, 'Z', sizeof text);
  std::strcpy(text, GetParam().input);
  PADSTR(text, GetParam().size);
  EXPECT_STREQ(text, GetParam().expected) << "input: \"" << GetParam().input << "\" size "
                                          << GetParam().size;
}

INSTANTIATE_TEST_SUITE_P(Texts, PadstrTest,
                         ::testing::Values(PadCase{"abc", 10, "abc      "},
                                           PadCase{"", 4, "   "},
                                           PadCase{"abcdef", 4, "abcdef"},  // longer stays
                                           PadCase{"abc", 4, "abc"},
                                           PadCase{"a", 1, "a"}));

}  // namespace
