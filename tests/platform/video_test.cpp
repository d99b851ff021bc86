// The text display: the two memories, the mode decision, the BIOS cursor,
// the cursor's look, and the rows the display leaves behind at exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/presenter.h"
#include "platform/testing.h"
#include "platform/video.h"

namespace {

// Sets up cells, mode or cursor through the platform's own calls, then reads the result back. The
// memories, the cursor and the mode override outlive a test, so the fixture resets the platform
// before and after each one. Tests of functions that work from their arguments alone go without
// the fixture and run through tables of cases.
class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::testing::reset(); }
  void TearDown() override { platform::testing::reset(); }
};

// Cell offsets count two bytes each, character then attribute: column 2 of row 3 starts at (3 * 80
// + 2) * 2 = 484. Nothing is clipped, so text past column 79 runs on into the next row and the
// caller must keep it inside the memory.
void put_text(uint8_t* memory, int column, int row, const char* text, uint8_t attribute) {
  for (int i = 0; text[i]; ++i) {
    memory[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
    memory[(row * 80 + column + i) * 2 + 1] = attribute;
  }
}

TEST_F(VideoTest, TwoBlankMemoriesBehindTheirSegments) {
  uint8_t* colour = platform::text_memory(0xB800);
  uint8_t* mono = platform::text_memory(0xB000);
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mono, nullptr);
  EXPECT_NE(colour, mono);
  EXPECT_EQ(platform::text_memory(0xA000), nullptr);
  for (int i = 0; i < platform::kTextBytes; i += 2) {
    ASSERT_EQ(colour[i], ' ');
    ASSERT_EQ(colour[i + 1], 0x07);
    ASSERT_EQ(mono[i], ' ');
    ASSERT_EQ(mono[i + 1], 0x07);
  }
  // Unequal pointers alone would not show that a write to one memory leaves the other as it was.
  colour[0] = 'X';
  EXPECT_EQ(mono[0], ' ');
}

TEST(VideoMode, DecidedByNoColorAndTheTerminalsColours) {
  struct {
    const char* no_color;
    int colours;
    int mode;
  } const cases[] = {{nullptr, 256, 3}, {nullptr, 16, 3}, {nullptr, 8, 3},
                     {nullptr, 0, 7},   {nullptr, 2, 7},  {"1", 256, 7},
                     {"yes", 8, 7},     {"", 256, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::decide_video_mode(c.no_color, c.colours), c.mode)
        << (c.no_color ? c.no_color : "(unset)") << " with " << c.colours << " colours";
}

TEST_F(VideoTest, ModeFromTheEnvironmentAndTheTestOverride) {
  // Without a terminal the display counts as a colour one unless NO_COLOR says not.
  setenv("NO_COLOR", "1", 1);
  EXPECT_EQ(platform::video_mode(), 7);
  // The override must win while NO_COLOR still asks for mode 7.
  platform::testing::set_video_mode(3);
  EXPECT_EQ(platform::video_mode(), 3);
  platform::testing::reset();
  // The environment belongs to the whole process, so a variable left set would reach later tests.
  unsetenv("NO_COLOR");
  EXPECT_EQ(platform::video_mode(), 3);
}

TEST_F(VideoTest, CursorPositionAndShape) {
  platform::set_cursor_position(79, 24);
  // Starting values off the screen make an output that was never written fail the checks.
  int column = -1, row = -1;
  platform::get_cursor_position(column, row);
  EXPECT_EQ(column, 79);
  EXPECT_EQ(row, 24);

  uint8_t start = 0, end = 0;
  platform::testing::set_video_mode(3);
  platform::get_cursor_shape(start, end);
  EXPECT_EQ(start, 6);  // the colour adapter's underline until a program sets one
  EXPECT_EQ(end, 7);
  // With no shape set yet, the default follows the mode, so the same query now gives other lines.
  platform::testing::set_video_mode(7);
  platform::get_cursor_shape(start, end);
  EXPECT_EQ(start, 11);
  EXPECT_EQ(end, 12);
  platform::set_cursor_shape(0x20, 0);
  platform::get_cursor_shape(start, end);
  EXPECT_EQ(start, 0x20);
  EXPECT_EQ(end, 0);
}

TEST(CursorLook, ShapesOfBothAdapters) {
  using platform::CursorLook;
  struct {
    uint8_t start, end;
    int lines;
    CursorLook look;
  } const cases[] = {
      {0x20, 0, 8, CursorLook::Hidden},    {0x20, 0, 14, CursorLook::Hidden},
      {6, 7, 8, CursorLook::Underline},    {4, 7, 8, CursorLook::Block},
      {11, 12, 14, CursorLook::Underline}, {6, 12, 14, CursorLook::Block},
      {0, 7, 8, CursorLook::Block},        {0x26, 7, 8, CursorLook::Hidden},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::cursor_look(c.start, c.end, c.lines), c.look)
        << int(c.start) << "-" << int(c.end) << " of " << c.lines;
}

TEST_F(VideoTest, RowsLeftBehindRunFromFirstToLastNonBlankRow) {
  uint8_t* memory = platform::text_memory(0xB800);
  EXPECT_EQ(platform::screen_rows_text(memory), "");
  put_text(memory, 2, 3, "Usage:", 0x1F);
  put_text(memory, 0, 5, "\xc9\xcd\xbb \x10 ok \x11   ", 0x4E);
  memory[(5 * 80 + 79) * 2] = 0xFF;  // a trailing no-break blank is blank too
  memory[(4 * 80 + 10) * 2 + 1] = 0x70;  // colour alone does not make a row
  // Rows 0 to 2 vanish, while blank row 4 stays as an empty line and the indent of row 3 is kept.
  EXPECT_EQ(platform::screen_rows_text(memory), "  Usage:\n\n╔═╗ ► ok ◄\n");
  // Rows 6 to 23 now lie between text, which gives the 18 empty lines expected below.
  put_text(memory, 70, 24, "end", 0x07);
  EXPECT_EQ(platform::screen_rows_text(memory),
            "  Usage:\n\n╔═╗ ► ok ◄\n" + std::string(18, '\n') + std::string(70, ' ') + "end\n");
}

// The 16 colours of the text display as the EGA shows them, and their nearest
// colours on a 256-colour terminal.
TEST(EgaColours, ExactAndNearest256) {
  struct {
    int pc;
    uint32_t rgb;
    int nearest;
  } const cases[] = {
      {0, 0x000000, 16},  {1, 0x0000AA, 19},  {2, 0x00AA00, 34},  {3, 0x00AAAA, 37},
      {4, 0xAA0000, 124}, {5, 0xAA00AA, 127}, {6, 0xAA5500, 130}, {7, 0xAAAAAA, 248},
      {8, 0x555555, 240}, {9, 0x5555FF, 63},  {10, 0x55FF55, 83}, {11, 0x55FFFF, 87},
      {12, 0xFF5555, 203}, {13, 0xFF55FF, 207}, {14, 0xFFFF55, 227}, {15, 0xFFFFFF, 231},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.pc);
    const uint32_t rgb = platform::ega_rgb(platform::kDefaultEgaPalette[c.pc]);
    EXPECT_EQ(rgb, c.rgb);
    // Colour 7 shows the grey ramp competing with the cube: grey 248 is A8A8A8, only 2 away per
    // channel, while the cube's closest level is AF.
    EXPECT_EQ(platform::nearest_256(rgb), c.nearest);
  }
  EXPECT_EQ(platform::nearest_256(0x808080), 244);  // the grey ramp's 808080 itself
  // Cube levels 1, 2 and 0 give 16 + 36 + 12 = 64.
  EXPECT_EQ(platform::nearest_256(0x5F8700), 64);   // a cube colour itself
}

}  // namespace
