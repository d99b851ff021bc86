// MAINMENU: the window and its two choices, the explosion the first time and
// the drawing at once afterwards, and the result of each key script.
#include "edttmpl_fixture.h"

namespace menu_test {
namespace {

using MainMenuTest = MenuHost;

struct MenuRun {
  int result = 0;
  bool corner_before_first_delay = false;  // window complete at the first pause
  Snapshot waiting;                        // the screen when it first waited
};

MenuRun show_menu(const std::vector<int>& script_keys) {
  MenuRun out;
  Script s;
  bool first_poll = true;
  s.phases = {{script_keys}};
  s.on_poll = [&] {
    if (!first_poll) return;
    first_poll = false;
    out.corner_before_first_delay = FRZSEG()[(4 * 80 + 13) * 2] == 218;
  };
  script() = &s;
  platform::set_key_pump(pump);
  out.result = MAINMENU();
  platform::set_key_pump(nullptr);
  script() = nullptr;
  EXPECT_EQ(s.overruns, 0);
  if (!s.snaps.empty()) out.waiting = s.snaps[0];
  return out;
}

// One test, since the first showing of the process is the exploding one.
TEST_F(MainMenuTest, ExplodesOnceThenDrawsAtOnceGivesTheChoice) {
  const MenuRun first = show_menu({kEsc});
  EXPECT_EQ(first.result, -27);
  EXPECT_FALSE(first.corner_before_first_delay);  // grew from its centre
  EXPECT_EQ(EXPLODEM, 1);

  const Snapshot& w = first.waiting;
  EXPECT_TRUE(w.shows("Poll/Questionnaire Reporting Utility"));
  EXPECT_EQ(w.glyph(13, 4), 218);
  EXPECT_EQ(w.attribute(13, 4), 0x1A);
  EXPECT_EQ(w.text(16, 6, 48), "This utility will generate a report on any polls");
  EXPECT_EQ(w.attribute(16, 6), 0x1F);
  EXPECT_EQ(w.text(16, 15, 27), "option, or hit ESC to exit:");
  EXPECT_TRUE(w.shows("Use \x18\x19 and ENTER"));
  EXPECT_EQ(w.text(28, 18, 25), std::string(25, ' '));
  EXPECT_EQ(w.attribute(28, 18), 0x1E);
  EXPECT_EQ(w.text(28, 19, 25), "Generate a report to disk");
  EXPECT_EQ(w.text(28, 20, 25), "Configure report template");
  for (int column = 28; column <= 52; ++column) {
    EXPECT_EQ(w.attribute(column, 19), 0x7E) << column;
    EXPECT_EQ(w.attribute(column, 20), 0x1E) << column;
  }
  EXPECT_EQ(w.cursor_size, 0);
  EXPECT_EQ(BARHATR, 0x7E);
  EXPECT_EQ(BARATR, 0x1E);

  struct Case {
    std::vector<int> keys;
    int result;
  };
  const Case cases[] = {{{kEnter}, 0},          {{kDown, kEnter}, 1}, {{kEsc}, -27},
                        {{'c', kEnter}, 1},     {{'G', kEnter}, 0},   {{kDown, kDown, kEnter}, 1},
                        {{kDown, kUp, kEnter}, 0}, {{kPgDn, kEnter}, 1}};
  for (const Case& c : cases) {
    const MenuRun again = show_menu(c.keys);
    EXPECT_EQ(again.result, c.result) << "keys starting " << c.keys[0];
    EXPECT_TRUE(again.corner_before_first_delay) << "drawn at once";
    EXPECT_EQ(EXPLODEM, 1);
  }
}

}  // namespace
}  // namespace menu_test
