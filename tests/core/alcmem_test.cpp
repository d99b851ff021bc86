// The allocation routines on a heap that has room (the refusals, which end in
// the out-of-memory report, are in catastro_test.cpp).
#include "core_fixture.h"

namespace core_test {
namespace {

class CoreAlloc : public CoreTest {
 protected:
  void TearDown() override {
    ALCBUDGET = -1;
    CoreTest::TearDown();
  }
};

TEST_F(CoreAlloc, BlocksHoldWhatTheyShould) {
  uint8_t* zeroed = static_cast<uint8_t*>(ALCZER(65535));
  EXPECT_EQ(std::count(zeroed, zeroed + 65535, 0), 65535);
  std::free(zeroed);

  char* empty = ALCDUP("");
  EXPECT_EQ(empty[0], '\0');
  std::free(empty);
  char* copy = ALCDUP("TALPOLLS");
  EXPECT_STREQ(copy, "TALPOLLS");

  char* grown = static_cast<char*>(ALCRSZ(copy, 9, 300));
  EXPECT_STREQ(grown, "TALPOLLS");
  grown[299] = 'z';  // the whole new size is usable
  std::free(grown);
}

TEST_F(CoreAlloc, TheBudgetCountsDown) {
  ALCBUDGET = 100;
  std::free(ALCMEM(60));
  EXPECT_EQ(ALCBUDGET, 40);
  std::free(ALCDUP("abc"));
  EXPECT_EQ(ALCBUDGET, 36);
  std::free(ALCMEM(36));  // exactly what is left
  EXPECT_EQ(ALCBUDGET, 0);
}

}  // namespace
}  // namespace core_test
