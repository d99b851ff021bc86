// The output engine on the re-made display: formats, windows, wrap, scroll,
// control characters, the cursor and its slots, the print origin, settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/video.h"

using namespace engine_test;

namespace {

struct FormatCase {
  const char* format;
  std::vector<PfArg> args;
  std::string printed;
};

class PfwinTest : public EngineTest {};

TEST_F(PfwinTest, FormatsPrintAsTheEngineConvertsThem) {
  const std::string long_text(10, 'x');
  const std::vector<FormatCase> cases = {
      {"%5d", {pf_arg(42)}, "   42"},
      {"%-8s", {pf_arg("abc")}, "abc     "},
      {"%02d", {pf_arg(7)}, "07"},
      {"%-5.5s", {pf_arg("12:34:56")}, "12:34"},
      {"%8.8s", {pf_arg("0123456789")}, "01234567"},
      {"%x", {pf_arg(255)}, "FF"},
      {"%X|%x", {pf_arg(0xBEEF), pf_arg(0)}, "BEEF|0"},
      {"%4x", {pf_arg(0xAB)}, "  AB"},
      {"%u", {pf_arg(65535)}, "65535"},
      {"%d", {pf_arg(0)}, "0"},
      {"%d", {pf_arg(-32768)}, "-32768"},
      {"%d|%u", {pf_arg(65535), pf_arg(-1)}, "-1|65535"},
      {"%d", {pf_arg(100000)}, "-31072"},  // the low 16 bits
      {"%2.2d", {pf_arg(5)}, " 5"},
      {"%2.2d", {pf_arg(123)}, "12"},  // precision cuts numbers
      {"%-6.3d", {pf_arg(12345)}, "123   "},
      {"%5.2s", {pf_arg("abcdef")}, "   ab"},
      {"%05d", {pf_arg(-5)}, "000-5"},  // padding goes before the sign
      {"%-05d", {pf_arg(3)}, "3    "},  // left justification wins over zeros
      {"%0d", {pf_arg(7)}, "7"},        // a zero alone is no width
      {"%260d", {pf_arg(1)}, "   1"},   // widths in 8 bits: 260 is 4
      {"%%", {}, "%"},
      {"%ld %d", {pf_arg(5)}, "ld 5"},  // no long conversion
      {"%q", {}, "q"},
      {"%\n|%\a", {}, "\n|\a"},  // the byte ending a conversion is a glyph
      {"%--5d", {pf_arg(3)}, "%--5d"},  // a second "-" spoils the conversion
      {"abc%", {}, "abc%"},
      {"%-5", {}, "%-5"},
      {"%c%c", {pf_arg('A'), pf_arg(0x142)}, "AB"},
      {"%s", {pf_arg(static_cast<const char*>(nullptr))}, ""},
      // A conversion with no argument left, or of the wrong kind, prints nothing
      // and the arguments after it keep their places.
      {"[%d]", {}, "[]"},
      {"[%5s]", {}, "[]"},
      {"[%d|%s|%d]", {pf_arg("text"), pf_arg(9), pf_arg(4)}, "[||4]"},
      {"%s=%d", {pf_arg(long_text), pf_arg(3)}, "xxxxxxxxxx=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    fill_screen('.', 0x07);
    LOCATE(0, 3);
    EXPECT_EQ(PRINTFV(c.format, c.args.data(), static_cast<int>(c.args.size())), 1);
    EXPECT_EQ(text_at(0, 3, static_cast<int>(c.printed.size()) + 1), c.printed + ".");
    EXPECT_EQ(CURCURX(), static_cast<int>(c.printed.size()));
    EXPECT_EQ(CURCURY(), 3);
  }
}

TEST_F(PfwinTest, FormFeedClearsTheWindowAndHomesTheCursor) {
  SETWIN(nullptr, 10, 5, 20, 8, 1);
  SETATR(0x1F);
  LOCATE(15, 7);
  PRINTF("%c", 12);
  EXPECT_EQ(CURCURX(), 10);
  EXPECT_EQ(CURCURY(), 5);
  for (int row = 4; row <= 9; ++row)
    for (int column = 9; column <= 21; ++column) {
      bool inside = row >= 5 && row <= 8 && column >= 10 && column <= 20;
      EXPECT_EQ(glyph_at(column, row), inside ? ' ' : '.') << column << "," << row;
      EXPECT_EQ(attribute_at(column, row), inside ? 0x1F : 0x07) << column << "," << row;
    }
}

TEST_F(PfwinTest, TextWrapsAtTheWindowsRightColumn) {
  SETWIN(nullptr, 10, 5, 14, 6, 1);
  LOCATE(13, 5);
  PRINTF("abc");
  EXPECT_EQ(text_at(9, 5, 7), "....ab.");
  EXPECT_EQ(text_at(9, 6, 3), ".c.");
  EXPECT_EQ(CURCURX(), 11);
  EXPECT_EQ(CURCURY(), 6);
}

// Glyphs go in stretches: each stretch must still wrap where a single glyph
// would (the window's right column, the screen's last column), stop at a
// control character, and leave a cursor right of the window to run on.
TEST_F(PfwinTest, GlyphStretchesWrapAndStopLikeSingleGlyphs) {
  struct Case {
    const char* name;
    int left, right, column;
    const char* text;
    int at_column;  // where the rows below are read
    const char* row5;
    const char* row6;
    int cursor_x, cursor_y;
  };
  const Case cases[] = {
      {"wrap at the window", 10, 14, 10, "abcdefgh\rX", 9, ".abcde.", ".Xgh...", 11, 6},
      {"wrap at the screen", 76, 90, 77, "abcd", 75, "..abc", ".d...", 77, 6},
      {"end at the screen", 76, 90, 77, "abc", 75, "..abc", ".....", 76, 6},
      {"right of the window", 10, 14, 16, "ab", 15, ".ab.", "....", 18, 5},
      {"padded field", 10, 17, 10, "%-6.6s|", 9, ".xy    |.", ".........", 17, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill_screen('.', 0x07);
    SETWIN(nullptr, c.left, 5, c.right, 6, 1);
    LOCATE(c.column, 5);
    if (std::string(c.name) == "padded field")
      PRINTF(c.text, "xy");
    else
      PRINTF(c.text);
    EXPECT_EQ(text_at(c.at_column, 5, static_cast<int>(std::strlen(c.row5))), c.row5);
    EXPECT_EQ(text_at(c.at_column, 6, static_cast<int>(std::strlen(c.row6))), c.row6);
    EXPECT_EQ(CURCURX(), c.cursor_x);
    EXPECT_EQ(CURCURY(), c.cursor_y);
  }
}

// Rows 5..7 of columns 10..14 hold "AAAAA", "BBBBB", "CCCCC".
void fill_window_rows() {
  for (int row = 5; row <= 7; ++row)
    for (int column = 10; column <= 14; ++column) cell(column, row)[0] = 'A' + (row - 5);
}

TEST_F(PfwinTest, ScrollSwitchDecidesWhatTheLastLineDoes) {
  struct Case {
    int scroll;
    const char* rows[3];
  };
  const Case cases[] = {
      {1, {"BBBBB", "CCCCZ", "Y    "}},
      {0, {"AAAAA", "BBBBB", "YCCCZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scroll);
    fill_screen('.', 0x07);
    fill_window_rows();
    SETWIN(nullptr, 10, 5, 14, 7, c.scroll);
    SETATR(0x30);
    LOCATE(14, 7);
    PRINTF("Z");
    EXPECT_EQ(CURCURX(), 10);
    EXPECT_EQ(CURCURY(), 7);
    if (c.scroll) {
      // The line scrolled up; the new bottom line is blank in CURATR.
      EXPECT_EQ(attribute_at(12, 7), 0x30);
      EXPECT_EQ(attribute_at(14, 6), 0x30);
    }
    PRINTF("Y");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(text_at(9, 5 + i, 7), "." + std::string(c.rows[i]) + ".");
    EXPECT_EQ(text_at(9, 4, 7), ".......");
    EXPECT_EQ(text_at(9, 8, 7), ".......");
  }
}

TEST_F(PfwinTest, BackspaceAndCarriageReturn) {
  fill_window_rows();
  SETWIN(nullptr, 10, 5, 14, 7, 1);
  SETATR(0x4E);
  // In the window's top left cell: nothing.
  LOCATE(10, 5);
  PRINTF("\b");
  EXPECT_EQ(CURCURX(), 10);
  EXPECT_EQ(CURCURY(), 5);
  EXPECT_EQ(text_at(10, 5, 5), "AAAAA");
  // In the left column of a lower row: erases the last cell of the row above.
  LOCATE(10, 6);
  PRINTF("\b");
  EXPECT_EQ(CURCURX(), 14);
  EXPECT_EQ(CURCURY(), 5);
  EXPECT_EQ(text_at(10, 5, 6), "AAAA .");
  EXPECT_EQ(attribute_at(14, 5), 0x4E);
  // Elsewhere: one column left, that cell blank.
  LOCATE(13, 7);
  PRINTF("\b\b");
  EXPECT_EQ(CURCURX(), 11);
  EXPECT_EQ(text_at(10, 7, 5), "C  CC");
  PRINTF("x\ry");
  EXPECT_EQ(CURCURX(), 11);
  EXPECT_EQ(text_at(10, 7, 5), "yx CC");
}

TEST_F(PfwinTest, ClrEolBlanksToTheWindowsRightColumn) {
  SETWIN(nullptr, 10, 5, 20, 8, 1);
  SETATR(0x17);
  LOCATE(15, 6);
  CLREOL();
  EXPECT_EQ(text_at(14, 6, 8), ".      .");
  EXPECT_EQ(attribute_at(15, 6), 0x17);
  EXPECT_EQ(attribute_at(20, 6), 0x17);
  EXPECT_EQ(attribute_at(21, 6), 0x07);
  EXPECT_EQ(CURCURX(), 15);
  EXPECT_EQ(CURCURY(), 6);
  // A cursor right of the window clears nothing.
  LOCATE(30, 7);
  CLREOL();
  EXPECT_EQ(text_at(0, 7, 80), std::string(80, '.'));
}

TEST_F(PfwinTest, LocateRstlocAndTheCursorSwitch) {
  LOCATE(12, 4);
  LOCATE(70, 20);
  RSTLOC();
  EXPECT_EQ(CURCURX(), 12);
  EXPECT_EQ(CURCURY(), 4);

  // Inactive: output moves only the virtual position.
  CURSACT(0);
  LOCATE(5, 9);
  PRINTF("ab");
  int column = -1;
  int row = -1;
  platform::get_cursor_position(column, row);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(CURCURX(), 7);
  EXPECT_EQ(CURCURY(), 9);
  EXPECT_EQ(text_at(5, 9, 2), "ab");
  CURSACT(0);  // already inactive: the virtual position stays
  EXPECT_EQ(CURCURX(), 7);
  CURSACT(1);
  platform::get_cursor_position(column, row);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(row, 9);

  // Reactivated where it was deactivated: the hardware cursor is left alone.
  CURSACT(0);
  platform::set_cursor_position(1, 1);
  CURSACT(1);
  platform::get_cursor_position(column, row);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 1);
}

TEST_F(PfwinTest, PratPrintsRelativeToTheOrigin) {
  PROFF(10, 5);
  EXPECT_EQ(PXOFF, 10);
  EXPECT_EQ(PYOFF, 5);
  PRAT(2, 1, "%s-%d", "ab", 3);
  EXPECT_EQ(text_at(12, 6, 5), "ab-3.");
  PROFF(0, 0);
  // Six argument words reach the format; a seventh is not there.
  const PfArg seven[] = {pf_arg(1), pf_arg(2), pf_arg(3), pf_arg(4),
                         pf_arg(5), pf_arg(6), pf_arg(7)};
  PRATV(0, 20, "%d%d%d%d%d%d%d", seven, 7);
  EXPECT_EQ(text_at(0, 20, 7), "123456.");
}

TEST_F(PfwinTest, WindowOnAScreenImage) {
  std::vector<uint8_t> image(4000, 0);
  SETWIN(nullptr, 0, 0, 79, 24, 1);
  SETWIN(image.data(), 2, 3, 40, 10, 1);
  LOCATE(5, 4);
  PRINTF("hi");
  EXPECT_EQ(image[(4 * 80 + 5) * 2], 'h');
  EXPECT_EQ(image[(4 * 80 + 6) * 2 + 1], 0x07);
  EXPECT_EQ(text_at(5, 4, 2), "..");
  EXPECT_EQ(CURCURX(), 7);
  RSTWIN();  // back to the display's full window
  LOCATE(78, 4);
  PRINTF("xyz");
  EXPECT_EQ(text_at(78, 4, 2), "xy");
  EXPECT_EQ(text_at(0, 5, 2), "z.");
}

TEST_F(PfwinTest, EscapeIsAGlyphWhileInterpretationIsOff) {
  PRINTF("\x1b[2J\t");
  EXPECT_EQ(text_at(0, 0, 6), "\x1b[2J\t.");
}

TEST_F(PfwinTest, BellSettingAndPrintDelay) {
  int bells = 0;
  platform::replace_presenter(std::make_unique<BellCounter>(&bells));
  LOCATE(3, 3);
  PRINTF("\a");
  EXPECT_EQ(bells, 1);
  BELPER(0);
  PRINTF("\a\a");
  EXPECT_EQ(bells, 1);
  // The bell prints nothing and does not move the cursor.
  EXPECT_EQ(text_at(3, 3, 1), ".");
  EXPECT_EQ(CURCURX(), 3);
  BELPER(1200);
  PRINTF("\a");
  EXPECT_EQ(bells, 2);
  // Every delay setting, the longest (0) included, still prints every character.
  for (uint16_t delay : {0, 2, 1}) {
    PRFSPD(delay);
    LOCATE(0, 12);
    PRINTF("%s", "delayed");
    EXPECT_EQ(text_at(0, 12, 8), "delayed.");
  }
}

TEST_F(PfwinTest, OtherAdapterFollowsTheVideoMode) {
  platform::testing::set_video_mode(3);
  EXPECT_EQ(AUXCRT(), platform::text_memory(platform::kMonoSegment));
  platform::testing::set_video_mode(7);
  EXPECT_EQ(AUXCRT(), platform::text_memory(platform::kColourSegment));
}

}  // namespace
