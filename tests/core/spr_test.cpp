// SPR: four rotating 80-byte buffers, and the fatal oversize check made on the
// whole text without writing past a buffer.
#include "core_fixture.h"

namespace core_test {
namespace {

using CoreSpr = CoreTest;

TEST_F(CoreSpr, FourResultsStayValidTogether) {
  char* first = SPR("%s1.img", "demom1");
  EXPECT_STREQ(first, "demom11.img");
  char* second = SPR("page %d", 2);
  char* third = SPR("%-5s|", "ab");
  char* fourth = SPR("%05.1f", 3.14159);
  char* fifth = SPR("%c%c", 'o', 'k');
  EXPECT_EQ(fifth, first);
  EXPECT_STREQ(first, "ok");
  EXPECT_STREQ(second, "page 2");
  EXPECT_STREQ(third, "ab   |");
  EXPECT_STREQ(fourth, "003.1");
  EXPECT_NE(second, third);
  EXPECT_NE(third, fourth);
  EXPECT_NE(fourth, first);
}

TEST_F(CoreSpr, SeventyNineCharactersFit) {
  const std::string text(79, 'x');
  EXPECT_EQ(std::string(SPR("%s", text.c_str())), text);
}

// The results of the three calls before the oversize one, and its buffer.
const char* kept[4];

TEST_F(CoreSpr, EightyOrMoreIsFatalWithTheWholeText) {
  for (size_t size : {80u, 81u, 300u}) {
    SCOPED_TRACE(size);
    std::remove("CATASTRO.TXT");
    const std::string text(size, 'y');
    EXPECT_EXIT(
        {
          recover(
              [&] {
                kept[0] = SPR("one");
                kept[1] = SPR("two");
                kept[2] = SPR("three");
                kept[3] = SPR("four");
                SPR("%s", text.c_str());  // into the buffer of "one"
              },
              [] {
                FILE* f = std::fopen("buffers.txt", "w");
                std::fprintf(f, "%s|%s|%s|%zu", kept[1], kept[2], kept[3], std::strlen(kept[0]));
                std::fclose(f);
              });
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(recovered().value, 70);
    // The other three buffers are untouched; the oversize text stayed in its
    // 80 bytes (79 characters and the terminator).
    EXPECT_EQ(slurp("buffers.txt"), "two|three|four|79");
    EXPECT_EQ(logged(0), "SPR OVERSIZE: \"" + text + "\"");
  }
}

}  // namespace
}  // namespace core_test
