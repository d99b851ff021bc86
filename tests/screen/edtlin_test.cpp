// EDTLIN driven by scripted keys: the edited text, the result, the field on
// the display memory, the cursor and its shape, and the character check.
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
const auto row_text = engine_test::text_at;


int printable(int key, char*) { return key >= 32 && key <= 126; }

void push_keys(std::initializer_list<int> keys) {
  for (int key : keys) platform::push_key(static_cast<uint16_t>(key));
}

class EdtlinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_test::reset_engine();
    COLOR = 1;
    PROFF(0, 0);
    SETWIN(nullptr, 0, 0, 79, 24, 1);
    uint8_t* screen = FRZSEG();
    for (int i = 0; i < 2000; ++i) {
      screen[i * 2] = '.';
      screen[i * 2 + 1] = 0x1E;
    }
  }
  void TearDown() override {
    COLOR = 1;
    engine_test::reset_engine();
  }
};

struct EditCase {
  const char* start;
  int size;
  int options;
  std::vector<int> keys;
  int result;
  const char* text;
};

class EdtlinScriptTest : public EdtlinTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EdtlinScriptTest, KeysEditTheText) {
  const EditCase& c = GetParam();
  char text[100];
  std::memset(text, 'Q', sizeof text);
  std::strcpy(text, c.start);
  for (int key : c.keys) platform::push_key(static_cast<uint16_t>(key));
  constexpr uint16_t kSentinel = 0x7E00;  // read next only if the field took the whole script
  platform::push_key(kSentinel);
  EXPECT_EQ(EDTLIN(5, 3, c.size, text, printable, c.options), c.result)
      << "start \"" << c.start << "\"";
  EXPECT_STREQ(text, c.text) << "start \"" << c.start << "\"";
  EXPECT_EQ(platform::read_key(), kSentinel) << "the script was not used up exactly";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EdtlinScriptTest,
    ::testing::Values(
        EditCase{"abc", 10, 0, {kEnter}, 1, "abc"},
        EditCase{"abc", 10, 0, {kHome, 'x', kEnter}, 1, "xbc"},
        EditCase{"abc", 10, 0, {kHome, 'x', kIns, 'y', kEnter}, 1, "xybc"},
        EditCase{"abc", 10, 0, {'d', 'e', kEnter}, 1, "abcde"},
        // insert with the field full: refused; overwrite past the end too
        EditCase{"abcdefghi", 10, 0, {kHome, kIns, 'z', kEnter}, 1, "abcdefghi"},
        EditCase{"abcdefghi", 10, 0, {kEnd, 'z', kEnter}, 1, "abcdefghi"},
        // a blank typed in the last place leaves room, yet nothing goes past the field
        EditCase{"abcdefgh", 10, 0, {' ', kIns, 'z', kEnter}, 1, "abcdefgh"},
        EditCase{"abcdefgh", 10, 0, {kHome, kIns, 'z', kEnter}, 1, "zabcdefgh"},
        // Esc after changes gives back the text exactly, trailing blanks included
        EditCase{"ab  ", 10, 0, {kHome, 'x', 'y', 'z', kDel, kEsc}, 0, "ab  "},
        EditCase{"", 10, 0, {'x', kEsc}, 0, ""},
        EditCase{"abc", 10, 0, {kBackspace, kEnter}, 1, "ab"},
        EditCase{"abc", 10, 0, {kHome, kBackspace, kEnter}, 1, "abc"},
        EditCase{"abc", 10, 0, {kHome, kDel, kEnter}, 1, "bc"},
        // past the last place of a full field: Del has nothing to delete
        EditCase{"abcdefghi", 10, 0, {kEnd, kDel, kEnter}, 1, "abcdefghi"},
        EditCase{"abcdefghi", 10, 0, {kEnd, kBackspace, kEnter}, 1, "abcdefgh"},
        EditCase{"abc", 10, 0, {kLeft, kLeft, 'X', kEnter}, 1, "aXc"},
        EditCase{"abc", 10, 0, {kHome, kRight, kIns, '-', kEnter}, 1, "a-bc"},
        // Right stops at the field's last place
        EditCase{"abc", 10, 0, {kRight, kRight, kRight, kRight, kRight, kRight, kRight, 'Z', kEnter},
                 1, "abc     Z"},
        EditCase{"a b  ", 10, 0, {kEnd, 'c', kEnter}, 1, "a bc"},
        // the check refuses control and high codes
        EditCase{"abc", 10, 0, {1, 200, 0x7F, 'd', kEnter}, 1, "abcd"},
        // keys without a character reach the check and are refused there
        EditCase{"abc", 10, 0, {kF1, kEnter}, 1, "abc"},
        // Tab and the arrows leave only in form mode
        EditCase{"abc", 10, 0, {kTab, kShiftTab, kUp, kDown, kEnter}, 1, "abc"},
        EditCase{"abc", 10, 8, {kTab}, 1, "abc"},
        EditCase{"abc", 10, 8, {'d', kShiftTab}, 1, "abcd"},
        EditCase{"abc", 10, 8, {kUp}, 1, "abc"},
        EditCase{"abc", 10, 8, {kDown}, 1, "abc"},
        EditCase{"abc", 10, 8, {kHome, kLeft}, 1, "abc"},
        EditCase{"abcdefghi", 10, 8, {kHome, kRight, kRight, kRight, kRight, kRight, kRight,
                                      kRight, kRight, kRight}, 1, "abcdefghi"},
        // option 2 stores letters in upper case
        EditCase{"", 10, 2, {'a', '1', 'z', kEnter}, 1, "A1Z"},
        // option 1: no moving, no deleting, no insert mode
        EditCase{"abc", 10, 1, {kBackspace, kDel, kLeft, kIns, 'z', kEnter}, 1, "abcz"},
        EditCase{"abc", 10, 9, {kLeft}, 1, "abc"},
        EditCase{"abc", 10, 9, {kRight}, 1, "abc"}));

TEST_F(EdtlinTest, FieldShownWhileEditingThenInScreenAttribute) {
  struct Seen {
    std::string field;
    int attribute = 0;
    int cursor_x = 0;
    int cursor_y = 0;
    int cursor_size = -1;
  };
  static std::vector<Seen> seen;
  seen.clear();
  auto watch = [](int key, char*) -> int {
    seen.push_back({row_text(5, 3, 9), attribute_at(5, 3), CURCURX(), CURCURY(), CURCURS()});
    return key >= 32 && key <= 126;
  };
  CURSIZ(0);
  char text[10] = "abc";
  push_keys({kHome, 'x', kIns, 'y', kEnter});
  EXPECT_EQ(EDTLIN(5, 3, 10, text, watch, 0), 1);
  EXPECT_STREQ(text, "xybc");

  ASSERT_EQ(seen.size(), 2u);
  // Before x: the field after Home, in bright white, cursor on the first place.
  EXPECT_EQ(seen[0].field, "abc      ");
  EXPECT_EQ(seen[0].attribute, 0x0F);
  EXPECT_EQ(seen[0].cursor_x, 5);
  EXPECT_EQ(seen[0].cursor_y, 3);
  EXPECT_EQ(seen[0].cursor_size, 1);
  // Before y: insert mode, half-block cursor after the x.
  EXPECT_EQ(seen[1].field, "xbc      ");
  EXPECT_EQ(seen[1].cursor_x, 6);
  EXPECT_EQ(seen[1].cursor_size, 2);

  EXPECT_EQ(row_text(4, 3, 11), ".xybc     .");
  for (int column = 5; column < 14; ++column) EXPECT_EQ(attribute_at(column, 3), 0x1E);
  EXPECT_EQ(attribute_at(14, 3), 0x1E);
  EXPECT_EQ(CURCURS(), 0);  // the size in force before the field
}

TEST_F(EdtlinTest, CursorAtTheLastPlaceOfAFullField) {
  static int cursor_x;
  auto watch = [](int, char*) -> int {
    cursor_x = CURCURX();
    return 0;
  };
  char text[10] = "abcdefghi";
  platform::push_key('z');
  platform::push_key(kEnter);
  EXPECT_EQ(EDTLIN(5, 3, 10, text, watch, 0), 1);
  EXPECT_EQ(cursor_x, 13);  // position 9 equals the length: shown on the last place
}

TEST_F(EdtlinTest, TextWithAPercentSignShowsUnchanged) {
  char text[20] = "50% of %d%s";
  platform::push_key(kEnter);
  EXPECT_EQ(EDTLIN(5, 3, 15, text, printable, 0), 1);
  EXPECT_STREQ(text, "50% of %d%s");
  EXPECT_EQ(row_text(5, 3, 15), "50% of %d%s   .");
}

TEST_F(EdtlinTest, EscDrawsTheOriginalInTheScreenAttribute) {
  char text[10] = "abc";
  push_keys({'x', 'y', kEsc});
  EXPECT_EQ(EDTLIN(5, 3, 10, text, printable, 0), 0);
  EXPECT_EQ(row_text(5, 3, 10), "abc      .");
  EXPECT_EQ(attribute_at(5, 3), 0x1E);
}

TEST_F(EdtlinTest, MonochromeEditsInReverseVideo) {
  COLOR = 0;
  static int attribute;
  auto watch = [](int, char*) -> int {
    attribute = attribute_at(5, 3);
    return 1;
  };
  char text[10] = "";
  platform::push_key('a');
  platform::push_key(kEnter);
  EXPECT_EQ(EDTLIN(5, 3, 10, text, watch, 0), 1);
  COLOR = 1;
  EXPECT_EQ(attribute, 0x70);
  EXPECT_STREQ(text, "a");
}

// A check that opens a window of its own (moving the print origin) and turns
// the key into Enter, as the template editor's help key does.
TEST_F(EdtlinTest, CheckMayMoveTheOriginAndFinishTheField) {
  auto finish_on_q = [](int key, char*) -> int {
    PROFF(40, 12);
    if (key == 'q') {
      EDTKEY = 13;
      return 0;
    }
    return key >= 32 && key <= 126;
  };
  PROFF(3, 2);
  char text[10] = "ab";
  push_keys({'c', 'q'});
  EXPECT_EQ(EDTLIN(2, 1, 10, text, finish_on_q, 4), 1);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(PXOFF, 3);
  EXPECT_EQ(PYOFF, 2);
  PROFF(0, 0);
  EXPECT_EQ(row_text(5, 3, 4), "abc ");  // option 4: drawn at 2 + 3, 1 + 2
}

TEST_F(EdtlinTest, CheckSeesTheKeyAndTheText) {
  static std::vector<std::pair<int, std::string>> calls;
  calls.clear();
  auto record = [](int key, char* text) -> int {
    calls.emplace_back(key, text);
    return 1;
  };
  char text[6] = "ab";
  push_keys({'c', kF1, 'd', kEnter});
  EXPECT_EQ(EDTLIN(0, 0, 6, text, record, 0), 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].first, 'c');
  EXPECT_EQ(calls[0].second, "ab   ");  // the padded field
  EXPECT_EQ(calls[1].first, kF1);
  EXPECT_EQ(calls[1].second, "abc  ");
  // An accepted key without a character stores nothing, so no NUL cuts the text.
  EXPECT_STREQ(text, "abcd");
}

// The field's position is taken as the output engine takes it, 8 bits each:
// column 261 is column 5, and the attribute Esc draws in is that cell's.
TEST_F(EdtlinTest, PositionIsTakenAsTheEngineTakesIt) {
  engine_test::cell(5, 2)[1] = 0x4E;
  engine_test::cell(21, 5)[1] = 0x2A;  // 261 + 2 * 80 cells in
  char text[6] = "ab";
  push_keys({'x', kEsc});
  EXPECT_EQ(EDTLIN(256 + 5, 2, 6, text, printable, 0), 0);
  EXPECT_EQ(row_text(5, 2, 5), "ab   ");
  for (int column = 5; column < 10; ++column) EXPECT_EQ(attribute_at(column, 2), 0x4E) << column;
}

// Off the screen nothing is read or written outside display memory (the
// sanitizer build sees every byte), and the field still edits its text.
TEST_F(EdtlinTest, FieldOffTheScreenStaysInsideDisplayMemory) {
  const struct {
    int x, y, options;
  } cases[] = {{80, 0, 0}, {0, 25, 0}, {79, 24, 0}, {-1, 0, 0}, {3, -1, 0}, {200, 30, 0},
               {-80, -30, 0}, {70, 20, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " options " << c.options);
    PROFF(20, 10);
    char text[6] = "ab";
    push_keys({'c', kEnter});
    EXPECT_EQ(EDTLIN(c.x, c.y, 6, text, printable, c.options), 1);
    EXPECT_STREQ(text, "abc");
  }
}

}  // namespace
