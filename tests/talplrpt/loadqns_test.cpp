// The questionnaire list from talpolls.mcv: empty slots skipped (list
// position and slot number then differ), ANSI sequences stripped before the
// first 8 characters are taken, blanks kept; the template table filled from
// TALPLRPT.SPC, and absent when no questionnaire is named.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

// A message file: count, positions, texts each with its NUL.
std::string mcv(const std::vector<std::string>& texts) {
  std::string out;
  auto put16 = [&](uint32_t v) { out += static_cast<char>(v & 0xFF), out += static_cast<char>(v >> 8); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  uint32_t n = static_cast<uint32_t>(texts.size()) + 1;
  put16(n);
  uint32_t at = 2 + 4 * n;
  for (const std::string& t : texts) {
    put32(at);
    at += static_cast<uint32_t>(t.size()) + 1;
  }
  put32(at);
  for (const std::string& t : texts) out += t + '\0';
  return out;
}

class Loadqns : public HostDir {
 protected:
  void TearDown() override {
    CLSMSG(QNMBK);
    RSTMBK();
    QNMBK = nullptr;
    for (int i = 0; i < QNCOUNT; ++i) std::free(QNNAMES[i]);
    std::free(TMPLTAB);
    QNCOUNT = 0;
    TMPLTAB = nullptr;
    HostDir::TearDown();
  }
  void open(const std::vector<std::string>& names) {
    std::vector<std::string> texts(214, "");
    for (size_t s = 0; s < names.size(); ++s) texts[4 + s] = names[s];
    write("talpolls.mcv", mcv(texts));
    QNCOUNT = 0;
    TMPLTAB = nullptr;
    INIMSG(2048);
    QNMBK = OPNMSG("talpolls.mcv");
  }
};

TEST_F(Loadqns, NamesFromTheSlots) {
  open({"", "", "\x1b[1;31mCustomer satisfaction", "", "", "Ab  cdefgh", "", "", "", "Z"});
  write("TALPLRPT.SPC", "CUSTOMER01 y* n* *\r\nAb  cdef20 last\r\nAb      01 not this one\r\n");
  LOADQNS();
  ASSERT_EQ(QNCOUNT, 3);
  EXPECT_STREQ(QNNAMES[0], "Customer");
  EXPECT_STREQ(QNNAMES[1], "Ab  cdef");
  EXPECT_STREQ(QNNAMES[2], "Z");
  EXPECT_EQ(QNNAMES[2][8], '\0');
  EXPECT_EQ(QNSLOT[0], 2);
  EXPECT_EQ(QNSLOT[1], 5);
  EXPECT_EQ(QNSLOT[2], 9);
  ASSERT_NE(TMPLTAB, nullptr);
  EXPECT_STREQ(TMPLPTR(0, 1), "y* n* *");
  EXPECT_STREQ(TMPLPTR(1, 20), "last");
  EXPECT_STREQ(TMPLPTR(1, 1), "");
}

TEST_F(Loadqns, NoNamesNoTable) {
  open({});
  write("TALPLRPT.SPC", "POLL1   01 y*\r\n");
  LOADQNS();
  EXPECT_EQ(QNCOUNT, 0);
  EXPECT_EQ(TMPLTAB, nullptr);
}

}  // namespace
