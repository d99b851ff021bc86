// TMPLKEY, the template field's character check: what each key is accepted
// as, and what it does to EDTKEY and the editor's flags; the help window
// puts the screen back exactly.
#include <cstdio>
#include <string>

#include "edttmpl_fixture.h"
#include "talplrpt/tmplkey.h"

namespace menu_test {
namespace {

// One key and the state expected after TMPLKEY has seen it. A key that is refused and has no
// function leaves EDTKEY as it was; PgUp and PgDn replace it with 13, and `back` tells the two
// apart.
struct KeyCase {
  int key;
  int accepted;
  int edtkey_after;  // EDTKEY is preset to the key
  int back;
};

class TmplkeyTest : public MenuHost, public ::testing::WithParamInterface<KeyCase> {};

// EDTKEY is preset to the key, so an unchanged value shows that TMPLKEY left it alone. The flags
// are globals and are cleared for each key, or the 1 left by PgUp could carry over into a later
// case.
TEST_P(TmplkeyTest, AcceptsOnlyPrintableAscii) {
  const KeyCase& c = GetParam();
  EDTKEY = static_cast<int16_t>(c.key);
  TMPLBACK = 0;
  TMPLQUIT = 0;
  char text[TMPLSLOT] = "";
  EXPECT_EQ(TMPLKEY(c.key, text) != 0, c.accepted != 0) << "key " << c.key;
  EXPECT_EQ(static_cast<uint16_t>(EDTKEY), c.edtkey_after) << "key " << c.key;
  EXPECT_EQ(TMPLBACK, c.back) << "key " << c.key;
  EXPECT_EQ(TMPLQUIT, 0) << "key " << c.key;
}

// The values sit on both sides of the accepted range 32 to 126: 31 and 127 are refused, blank and
// '~' are taken.
INSTANTIATE_TEST_SUITE_P(Keys, TmplkeyTest,
                         ::testing::Values(KeyCase{' ', 1, ' ', 0}, KeyCase{'a', 1, 'a', 0},
                                           KeyCase{'~', 1, '~', 0}, KeyCase{'^', 1, '^', 0},
                                           KeyCase{31, 0, 31, 0}, KeyCase{127, 0, 127, 0},
                                           KeyCase{128, 0, 128, 0}, KeyCase{255, 0, 255, 0},
                                           KeyCase{0x4900, 0, 13, 1},    // PgUp
                                           KeyCase{0x5100, 0, 13, 0},    // PgDn
                                           KeyCase{0x4700, 0, 0x4700, 0}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the key
                           // is written in hex: '^' becomes key_005E.
                           char name[16];
                           std::snprintf(name, sizeof name, "key_%04X", info.param.key);
                           return std::string(name);
                         });

using HelpTest = MenuHost;

// The screen is copied before the call, since the help draws over it. An ordinary key only closes
// the help: EDTKEY keeps F1 and the field goes on.
TEST_F(HelpTest, AnyKeyReturnsWithTheScreenAsItWas) {
  std::vector<uint8_t> before(FRZSEG(), FRZSEG() + 4000);
  Script s;
  s.phases = {{{'x'}}};
  EDTKEY = static_cast<int16_t>(kF1);
  char text[TMPLSLOT] = "";
  run(s, [&] { EXPECT_EQ(TMPLKEY(kF1, text), 0); });
  ASSERT_EQ(s.snaps.size(), 1u);
  EXPECT_TRUE(s.snaps[0].shows("Template Creation Help"));
  EXPECT_EQ(static_cast<uint16_t>(EDTKEY), kF1);
  EXPECT_EQ(TMPLQUIT, 0);
  EXPECT_EQ(std::vector<uint8_t>(FRZSEG(), FRZSEG() + 4000), before);
}

// Esc on the help leaves 13 in EDTKEY, as PgDn does, so TMPLQUIT is what marks the quit.
TEST_F(HelpTest, EscOnTheHelpFinishesTheFieldAndQuits) {
  Script s;
  s.phases = {{{kEsc}}};
  EDTKEY = static_cast<int16_t>(kF1);
  TMPLQUIT = 0;
  char text[TMPLSLOT] = "";
  run(s, [&] { EXPECT_EQ(TMPLKEY(kF1, text), 0); });
  EXPECT_EQ(EDTKEY, 13);
  EXPECT_EQ(TMPLQUIT, 1);
  EXPECT_TRUE(screen_is_startup());
}

}  // namespace
}  // namespace menu_test
