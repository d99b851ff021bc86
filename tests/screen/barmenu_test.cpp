// BARMENU driven by scripted keys, with the display memory read back.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/keyboard.h"
#include "screen/screen.h"

namespace {

using namespace keycode;
using engine_test::attribute_at;
// Reads glyphs only, so the tests check colours separately through attribute_at.
const auto row_text = engine_test::text_at;


// Queues the whole script before the menu starts; BARMENU then takes the keys in order, so a
// script has to end with a key that closes the menu.
void push_keys(std::initializer_list<int> keys) {
  for (int key : keys) platform::push_key(static_cast<uint16_t>(key));
}

// Every cell of the screen '.' in 4Eh, so that what the menu leaves is visible.
class BarmenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first because it sets the window, origin and attribute itself; the values
    // below must be applied after it.
    engine_test::reset_engine();
    COLOR = 1;
    BARATR = 0x1F;
    BARHATR = 0x70;
    PROFF(0, 0);
    SETWIN(nullptr, 0, 0, 79, 24, 1);
    uint8_t* screen = FRZSEG();
    for (int i = 0; i < 2000; ++i) {
      screen[i * 2] = '.';
      // 4Eh differs from both bar attributes, so a cell's attribute alone tells whether the menu
      // coloured it.
      screen[i * 2 + 1] = 0x4E;
    }
  }
  void TearDown() override {
    COLOR = 1;
    engine_test::reset_engine();
  }
};

std::vector<std::string> numbered_items(int count) {
  std::vector<std::string> items;
  // Adding 100 and dropping the first digit pads the number to two digits: 7 gives "107", then
  // "07". This holds for up to 100 items and keeps each name 7 characters long.
  for (int i = 0; i < count; ++i) items.push_back("Item " + std::to_string(100 + i).substr(1));
  return items;
}

// The pointers borrow the strings' storage, so the vector passed in must outlive the list and stay
// unchanged while the menu uses it.
std::vector<const char*> pointers(const std::vector<std::string>& items) {
  std::vector<const char*> list;
  for (const auto& item : items) list.push_back(item.c_str());
  return list;
}

// 25 items in the area of columns 10-29, rows 5-14; "(more)" goes on row 15.
struct ScrollCase {
  std::vector<int> keys;
  // The chosen item's index, or -27 when Esc ended the menu.
  int result;
  // The item on the area's top row when the menu ends.
  int first_visible;
  bool more;
};

class BarmenuScrollTest : public BarmenuTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(BarmenuScrollTest, KeysMoveWithoutWrapping) {
  const auto items = numbered_items(25);
  const auto list = pointers(items);
  for (int key : GetParam().keys) platform::push_key(static_cast<uint16_t>(key));
  ASSERT_EQ(BARMENU(25, list.data(), 10, 5, 29, 14, 1), GetParam().result);

  const int first = GetParam().first_visible;
  for (int r = 0; r < 10; ++r) {
    // Seven characters of name and 13 blanks fill the 20 columns from 10 to 29.
    const std::string expected = items[first + r] + std::string(13, ' ');
    EXPECT_EQ(row_text(10, 5 + r, 20), expected) << "row " << r;
    // Esc returns no item index; that script moves nowhere, so the highlight is still on item 0.
    const int current = GetParam().result < 0 ? 0 : GetParam().result;
    const int result_row = current - first;
    // Checking the first and last columns shows that the bar spans the whole width. With result 20
    // and first item 15 it is on row 5 of the area.
    EXPECT_EQ(attribute_at(10, 5 + r), r == result_row ? 0x70 : 0x1F) << "row " << r;
    EXPECT_EQ(attribute_at(29, 5 + r), r == result_row ? 0x70 : 0x1F) << "row " << r;
  }
  if (GetParam().more) {
    EXPECT_EQ(row_text(10, 15, 20), ".......(more)......."); // column 10 + (20 - 6) / 2
    EXPECT_EQ(attribute_at(17, 15), 0x4E);
  } else {
    // From first item 15 the ten rows reach item 24, the last, so the row below holds the
    // background's dots.
    EXPECT_EQ(row_text(10, 15, 20), std::string(20, '.'));
  }
  EXPECT_EQ(attribute_at(9, 5), 0x4E);   // nothing outside the area
  EXPECT_EQ(attribute_at(30, 14), 0x4E);
}

// A page key moves the highlight and the top row by ten, each held at its limit: two PgDn give
// item 20, but the top stops at 25 - 10 = 15. PgUp from there gives item 10 with top 5. The typed
// search puts item 17 five rows down, hence top 12.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BarmenuScrollTest,
    ::testing::Values(ScrollCase{{kEnter}, 0, 0, true},
                      ScrollCase{{kPgDn, kPgDn, kEnter}, 20, 15, false},
                      ScrollCase{{kUp, kEnter}, 0, 0, true},  // no wrap at the top
                      ScrollCase{{kPgDn, kPgDn, kPgDn, kDown, kEnter}, 24, 15, false},
                      ScrollCase{{kDown, kDown, kDown, kEnter}, 3, 0, true},
                      // Down on the last visible row scrolls by one
                      ScrollCase{{kPgDn, kUp, kEnter}, 9, 9, true},
                      ScrollCase{{kPgDn, kPgDn, kPgUp, kEnter}, 10, 5, true},
                      ScrollCase{{kPgDn, kPgUp, kPgUp, kEnter}, 0, 0, true},
                      ScrollCase{{kHome, kEnter}, 0, 0, true},
                      // typing jumps to an item outside the rows and centres it
                      ScrollCase{{'I', 't', 'e', 'm', ' ', '1', '7', kEnter}, 17, 12, true},
                      ScrollCase{{kEsc}, -27, 0, true}));

TEST_F(BarmenuTest, DownScrollsOneRowAtTheBottom) {
  const auto items = numbered_items(25);
  const auto list = pointers(items);
  // Nine presses bring the highlight to item 9 on the last row; the tenth has to scroll, which
  // puts item 1 on top.
  for (int i = 0; i < 10; ++i) platform::push_key(kDown);
  platform::push_key(kEnter);
  EXPECT_EQ(BARMENU(25, list.data(), 10, 5, 29, 14, 1), 10);
  EXPECT_EQ(row_text(10, 5, 7), "Item 01");
  EXPECT_EQ(row_text(10, 14, 7), "Item 10");
}

struct SearchCase {
  const char* typed;
  int result;
};

class BarmenuSearchTest : public BarmenuTest, public ::testing::WithParamInterface<SearchCase> {};

// Typed letters build up a search text matched without regard to case. If the longer text matches
// nothing, the search restarts with the last letter alone; if that fails too, the highlight stays,
// so "blx" ends on item 2, where "bl" had put it.
TEST_P(BarmenuSearchTest, TypingFindsFromTheFirstItem) {
  const char* items[] = {"Apple", "Banana", "Blueberry"};
  for (const char* c = GetParam().typed; *c != '\0'; ++c) platform::push_key(*c);
  platform::push_key(kEnter);
  EXPECT_EQ(BARMENU(3, items, 30, 2, 45, 4, 1), GetParam().result)
      << "typed: " << GetParam().typed;
}

INSTANTIATE_TEST_SUITE_P(Typed, BarmenuSearchTest,
                         ::testing::Values(SearchCase{"b", 1}, SearchCase{"bl", 2},
                                           SearchCase{"blx", 2},  // restart with x finds nothing
                                           SearchCase{"B", 1}, SearchCase{"a", 0},
                                           SearchCase{"ba", 1},
                                           SearchCase{"bb", 1},   // no "bb": back to the first b
                                           SearchCase{"bbl", 2},  // search text is "B" again
                                           SearchCase{"bla", 0},  // restart with a alone
                                           SearchCase{"z", 0}),
                         [](const auto& info) { return std::string(info.param.typed); });

TEST_F(BarmenuTest, SearchSkipsTheFirstItemsLeadingBlanks) {
  const char* items[] = {"  Red", "  Green", "Blue"};
  // The first item's two leading blanks set where every item is compared: from index 2 the second
  // item reads "Green", which "gr" matches.
  push_keys({'g', 'r', kEnter});
  EXPECT_EQ(BARMENU(3, items, 30, 2, 45, 4, 1), 1);
  push_keys({'b', kEnter});  // the base is 2, so "Blue" has "u" there, not "B"
  EXPECT_EQ(BARMENU(3, items, 30, 2, 45, 4, 1), 0);
}

TEST_F(BarmenuTest, ItemsAreLiteralTextCutOrPadded) {
  const char* items[] = {"100% sure %d", "A very long item text"};
  push_keys({kEnter});
  EXPECT_EQ(BARMENU(2, items, 0, 0, 9, 1, 1), 0);
  // The area is 10 columns wide; reading 11 shows that the text was cut there and that its percent
  // sign was not taken as a format.
  EXPECT_EQ(row_text(0, 0, 11), "100% sure .");
  EXPECT_EQ(row_text(0, 1, 11), "A very lon.");
}

TEST_F(BarmenuTest, EmptyMenuShowsBlankRowsAndOnlyEscLeaves) {
  // With no items each Enter is passed over, as are the moves and the letter, so the script runs
  // on to Esc.
  push_keys({kEnter, kPgDn, kEnter, kDown, kPgUp, kEnter, 'a', kEnter, kEsc});
  EXPECT_EQ(BARMENU(0, nullptr, 28, 8, 50, 17, 1), -27);
  for (int r = 8; r <= 17; ++r) {
    EXPECT_EQ(row_text(28, r, 23), std::string(23, ' ')) << "row " << r;
    EXPECT_EQ(attribute_at(28, r), 0x1F) << "row " << r;
  }
  EXPECT_EQ(row_text(28, 18, 23), std::string(23, '.'));
}

TEST_F(BarmenuTest, EscIsIgnoredWhenNotAllowed) {
  const char* items[] = {"One", "Two"};
  // The result 1 shows that neither Esc ended the menu or undid the Down between them.
  push_keys({kEsc, kDown, kEsc, kEnter});
  EXPECT_EQ(BARMENU(2, items, 0, 0, 9, 1, 0), 1);
}

TEST_F(BarmenuTest, AreaFollowsPrintOriginAndMonochromeMapping) {
  COLOR = 0;
  BARATR = 0x3F;
  BARHATR = 0x7E;
  PROFF(20, 10);
  const char* items[] = {"First", "Second"};
  push_keys({kDown, kEnter});
  EXPECT_EQ(BARMENU(2, items, 2, 1, 11, 2, 1), 1);
  PROFF(0, 0);
  // The readers take absolute screen cells: column 2 + 20 and row 1 + 10.
  EXPECT_EQ(row_text(22, 11, 10), "First     ");
  EXPECT_EQ(row_text(22, 12, 10), "Second    ");
  EXPECT_EQ(attribute_at(22, 11), 0x0F);  // 3Fh on a monochrome display
  EXPECT_EQ(attribute_at(22, 12), 0x70);  // 7Eh becomes reverse video
  COLOR = 1;
}

TEST_F(BarmenuTest, CursorHiddenDuringTheMenuAndRestoredAfter) {
  // The key source looks at the cursor while the menu waits for its key.
  static int size_while_waiting;
  // Still -1 afterwards would mean that the menu never waited for a key.
  size_while_waiting = -1;
  platform::set_key_pump([](bool wait) {
    // A call that does not wait gets no key; Enter is supplied only once the menu is really
    // waiting.
    if (!wait) return;
    size_while_waiting = CURCURS();
    platform::push_key(kEnter);
  });
  CURSIZ(1);
  // Two sizes are stacked so that the RSTCUR below can uncover the 1 under the 2; a size left
  // behind by the menu would show there instead.
  CURSIZ(2);
  const char* items[] = {"One"};
  EXPECT_EQ(BARMENU(1, items, 0, 0, 9, 0, 1), 0);
  // The pump has to go before other tests run, or it would answer their waits with Enter.
  platform::set_key_pump(nullptr);
  EXPECT_EQ(size_while_waiting, 0);
  EXPECT_EQ(CURCURS(), 2);
  RSTCUR();
  // The stack shows the menu pushed exactly one size (hidden) and popped it.
  EXPECT_EQ(CURCURS(), 1);
}

}  // namespace
