// The 256-colour sequences of the EGA colours' stand-ins, turned into 24-bit
// colour in the bytes for the terminal, and nothing else touched.
#include <gtest/gtest.h>

#include <string>

#include "platform/direct_colour.h"

namespace {

TEST(DirectForm, NumberBecomesTheColourInTheSameSequence) {
  struct Case {
    const char* sgr;
    int number;
    uint32_t rgb;
    const char* want;  // "" when the sequence has no 256-colour form of `number`
  } cases[] = {
      {"\033[38;5;130m", 130, 0xAA5500, "\033[38;2;170;85;0m"},
      {"\033[48;5;19m", 19, 0x0000AA, "\033[48;2;0;0;170m"},
      {"\033[48;5;16m", 16, 0x000000, "\033[48;2;0;0;0m"},
      // What else the terminal's sequence holds is kept.
      {"\033[0;38;5;231;1m", 231, 0xFFFFFF, "\033[0;38;2;255;255;255;1m"},
      // Only a whole parameter: 38;5;13 is not the start of 38;5;130, nor
      // 38;5;1 the end of 138;5;1.
      {"\033[38;5;130m", 13, 0xFF55FF, ""},
      {"\033[138;5;1m", 1, 0x0000AA, ""},
      // Colours selected another way are not ours to rewrite.
      {"\033[31m", 1, 0xAA0000, ""},
      {"\033[38:5:130m", 130, 0xAA5500, ""},
      {"", 130, 0xAA5500, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::direct_form(c.sgr, c.number, c.rgb), c.want) << c.sgr << " " << c.number;
}

TEST(ReplaceSequences, OnlyWholeSequencesOfTheMap) {
  const platform::SequenceMap map = {
      {"\033[38;5;13m", "\033[38;2;255;85;255m"},
      {"\033[38;5;130m", "\033[38;2;170;85;0m"},
      {"\033[48;5;16m", "\033[48;2;0;0;0m"},
  };
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"\033[38;5;130m\033[48;5;16mBrown", "\033[38;2;170;85;0m\033[48;2;0;0;0mBrown"},
      // The longer of two that start alike, and the shorter where it ends.
      {"\033[38;5;13mA\033[38;5;130mB", "\033[38;2;255;85;255mA\033[38;2;170;85;0mB"},
      // Other colour numbers, other sequences, and text alike stay as they are.
      {"\033[38;5;131m\033[48;5;17m\033[0m\033[2 q", "\033[38;5;131m\033[48;5;17m\033[0m\033[2 q"},
      {"38;5;130m [38;5;130m", "38;5;130m [38;5;130m"},
      // A sequence cut at the end is left as it is.
      {"x\033[38;5;13", "x\033[38;5;13"},
      {"\033", "\033"},
      {"", ""},
      {std::string("\0\033[48;5;16m\0", 12), std::string("\0\033[48;2;0;0;0m\0", 15)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::replace_sequences(c.bytes, map), c.want) << c.bytes;
}

}  // namespace
