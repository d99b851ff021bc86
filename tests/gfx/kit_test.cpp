// The graphics kit: detection, the mode's defaults, palette and pages as the
// shown picture, the image layout, stroked text, window keys, tone and delay.
#include <SDL.h>
#include <png.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "platform/keyboard.h"
#include "screen/screen.h"

namespace {

using platform::gfx_palette;
using platform::gfx_pixel;

// An image in the kit's layout from rows of colour digits ('0'-'9', 'A'-'F').
std::vector<uint8_t> image_of(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // it.
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  const int bytes = (width + 7) / 8;
  // Four header bytes, the planes and two spare bytes at the end. A 9 x 1 image has 2 bytes per
  // plane row and takes 6 + 4 * 2 = 14. Starting from zero lets the loop set just the bits it
  // needs.
  std::vector<uint8_t> out(6 + 4 * bytes * height, 0);
  // Sizes are stored less one, low byte first: a width of 640 is 639, bytes 0x7F and 0x02.
  out[0] = static_cast<uint8_t>(width - 1);
  out[1] = static_cast<uint8_t>((width - 1) >> 8);
  out[2] = static_cast<uint8_t>(height - 1);
  out[3] = static_cast<uint8_t>((height - 1) >> 8);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const char c = rows[y][x];
      // Works for digits and capital letters, so 'C' is 10 + 2 = 12. A small letter would give a
      // number past 15.
      const int colour = c <= '9' ? c - '0' : c - 'A' + 10;
      // Plane 3 comes first in a row, hence 3 - plane. In a 9 x 1 image colour 12 at x = 0 sets
      // 0x80 in bytes 4 and 6, the first bytes of planes 3 and 2.
      for (int plane = 0; plane < 4; ++plane)
        if (colour >> plane & 1) out[4 + (y * 4 + (3 - plane)) * bytes + x / 8] |= 0x80 >> (x % 8);
    }
  return out;
}

// A solid image of one colour.
std::vector<uint8_t> solid(int width, int height, char colour) {
  return image_of(std::vector<std::string>(height, std::string(width, colour)));
}

// A plain TEST, because GfxTest would name the dummy driver in its SetUp before the first
// detection.
TEST(Detect, FallbackDriversCountOnlyWhenNamed) {
  platform::testing::reset();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  int driver = DETECT;
  int mode = 0;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, grNotDetected) << "no display, no named driver: no adapter";

  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // The first call replaced DETECT with its result, so it must be set again to ask for a new
  // detection.
  driver = DETECT;
  detectgraph(&driver, &mode);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, EGAHI);
  closegraph();
}

TEST_F(GfxTest, ModeStartsClearWithTheDefaultPaletteOnPageZero) {
  EXPECT_TRUE(platform::gfx_has_window());
  const int defaults[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gfx_palette(i), defaults[i]) << "entry " << i;
  EXPECT_EQ(platform::gfx_visual_page(), 0);
  EXPECT_EQ(platform::gfx_active_page(), 0);
  EXPECT_EQ(platform::gfx_colour(), 15);
  // The last pixel of the page not on show, so the clear has to reach the far corner of both
  // pages.
  EXPECT_EQ(gfx_pixel(1, 639, 349), 0);
}

TEST_F(GfxTest, EgaValuesGiveTheirColours) {
  // The low three bits of a value add 0xAA to blue, green and red, the next three add 0x55. 0x14
  // has red's 0xAA and green's 0x55, which gives AA5500; 0x3C has red's 0xAA and all three 0x55,
  // which gives FF5555.
  const struct {
    int value;
    uint32_t rgb;
  } cases[] = {{0x00, 0x000000}, {0x3F, 0xFFFFFF}, {0x14, 0xAA5500}, {0x38, 0x555555},
               {0x07, 0xAAAAAA}, {0x3C, 0xFF5555}, {0x01, 0x0000AA}, {0x39, 0x5555FF},
               {0x3A, 0x55FF55}, {0x3E, 0xFFFF55}};
  for (const auto& c : cases) EXPECT_EQ(platform::gfx_ega_rgb(c.value), c.rgb) << c.value;
}

TEST_F(GfxTest, PaletteChangeReachesTheNextFrameAndTheSnapshot) {
  const std::vector<uint8_t> block = solid(16, 16, '7');
  putimage(100, 100, block.data(), COPY_PUT);
  delay(1);  // every wait presents what changed
  // Counted after the block is on show, so the next frame can come from the palette change alone.
  uint64_t frames = platform::gfx_counters().frames;
  setpalette(7, 0x3C);
  delay(1);
  EXPECT_EQ(platform::gfx_counters().frames, frames + 1) << "the change is presented at the next wait";
  delay(1);
  EXPECT_EQ(platform::gfx_counters().frames, frames + 1) << "nothing changed: no new frame";
  // key polls present it too, once a frame is due (on the real clock: the
  // virtual one stands still between delays)
  platform::gfx_set_virtual_clock(false);
  frames = platform::gfx_counters().frames;
  setpalette(7, 0x3A);
  const auto start = std::chrono::steady_clock::now();
  // Polling stops at the first new frame. The two-second limit turns a missing frame into a failed
  // check instead of an endless loop.
  while (platform::gfx_counters().frames == frames &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    KBHIT();
  EXPECT_EQ(platform::gfx_counters().frames, frames + 1);
  platform::gfx_set_virtual_clock(true);
  // Entry 7 was changed to 0x3A above. The snapshot is checked for FF5555, which is 0x3C.
  setpalette(7, 0x3C);
  delay(1);

  const std::string path = ::testing::TempDir() + "kit_snapshot.png";
  ASSERT_TRUE(platform::gfx_snapshot_png(path.c_str()));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from the format: three bytes a
  // pixel here.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 350u);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(y * 640 + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  };
  // The block covers 100 to 115 both ways, so (108, 108) lies within it and (0, 0) is background.
  EXPECT_EQ(at(108, 108), 0xFF5555u);
  EXPECT_EQ(at(0, 0), 0x000000u);
  std::remove(path.c_str());
}

TEST_F(GfxTest, PaletteIgnoresEntriesPastSixteenAndKeepsSixBits) {
  setpalette(16, 0x3F);
  setpalette(-1, 0x3F);
  // 0xFF is cut to its low six bits, 0x3F. The write counter below stays at 1 because the two
  // calls with entries out of range don't count.
  setpalette(3, 0xFF);
  EXPECT_EQ(gfx_palette(3), 0x3F);
  EXPECT_EQ(platform::gfx_counters().palette_writes, 1u);
}

TEST_F(GfxTest, PagesAreShownAndDrawnSeparately) {
  setactivepage(1);
  // Colour digit C is 12, eight pixels wide and so exactly one byte per plane.
  const std::vector<uint8_t> block = solid(8, 1, 'C');
  putimage(0, 0, block.data(), COPY_PUT);
  EXPECT_EQ(gfx_pixel(1, 0, 0), 12);
  EXPECT_EQ(gfx_pixel(0, 0, 0), 0) << "drawing goes to the active page only";
  setvisualpage(1);
  EXPECT_EQ(platform::gfx_visual_page(), 1);
  EXPECT_EQ(platform::gfx_active_page(), 1);
  // Page 2 doesn't exist; the call is ignored and page 1 stays visible.
  setvisualpage(2);
  EXPECT_EQ(platform::gfx_visual_page(), 1) << "there are two pages";
}

TEST_F(GfxTest, ImageLayoutPlanesThreeToZeroHighBitLeftmost) {
  // 9 pixels wide, so each plane row is 2 bytes and the second byte holds one
  // pixel; the bits past the width are set and must be ignored.
  const uint8_t image[] = {8,    0,    0,    0,                  // 9 x 1
                           0x88, 0x7F,                           // plane 3
                           0x48, 0x00,                           // plane 2
                           0x28, 0x80,                           // plane 1
                           0x18, 0x80,                           // plane 0
                           0,    0};                             // spare
  const std::vector<uint8_t> ground = solid(16, 1, '6');
  putimage(20, 7, ground.data(), COPY_PUT);
  putimage(20, 7, image, COPY_PUT);
  // Column 0 has its bit in plane 3 alone, giving 8, and column 4 has it in all four, giving 15.
  // Column 8 comes from the top bits of the second bytes, 0, 0, 1 and 1, which make 3. Columns 9
  // and 10 keep the ground's 6, although 0x7F has bits set there.
  const int expected[] = {8, 4, 2, 1, 15, 0, 0, 0, 3, 6, 6};
  for (int x = 0; x < 11; ++x) EXPECT_EQ(gfx_pixel(0, 20 + x, 7), expected[x]) << "column " << x;
  EXPECT_EQ(imagesize(0, 0, 8, 0), sizeof image);
}

TEST_F(GfxTest, ImageSizeRule) {
  // 320 columns take 40 bytes a plane, so 4 * 40 * 345 + 6 = 55206. At 376 x 349 the sum is 65618,
  // which no longer fits 16 bits, so the result is 0xFFFF, as it is for a negative width.
  const struct {
    int right, bottom;
    unsigned size;
  } cases[] = {
      {0, 0, 10},           {7, 0, 10},          {8, 0, 14},
      {319, 344, 55206},    {375, 347, 65430},   // 47 bytes x 348 rows: just below 64 KB
      {375, 348, 0xFFFF},   {639, 349, 0xFFFF},  {-1, 0, 0xFFFF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imagesize(0, 0, c.right, c.bottom), c.size) << c.right << " x " << c.bottom;
  EXPECT_EQ(imagesize(10, 20, 17, 20), 10u) << "only the differences count";
}

TEST_F(GfxTest, ImagePastRightEdgeNotDrawnAndLowRowsAreCut) {
  const std::vector<uint8_t> block = solid(8, 4, '5');
  // At x = 632 the block ends in column 639. One further right, or at -1, the whole image is
  // dropped rather than cut. Rows are cut: from 347 three of the four fit, and from -2 the last
  // two.
  const struct {
    int x, y;
    bool drawn;
  } cases[] = {{632, 0, true}, {633, 0, false}, {-1, 0, false}, {0, 347, true}, {0, -2, true}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> clear = solid(640, 1, '0');
    // Blanks the page line by line, or the block of the case before would be counted again.
    for (int y = 0; y < 350; ++y) putimage(0, y, clear.data(), COPY_PUT);
    putimage(c.x, c.y, block.data(), COPY_PUT);
    int count = 0;
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) count += gfx_pixel(0, x, y) == 5;
    int rows = 4;
    if (c.y == 347) rows = 3;
    if (c.y == -2) rows = 2;
    EXPECT_EQ(count, c.drawn ? 8 * rows : 0) << "at " << c.x << ", " << c.y;
  }
}

TEST_F(GfxTest, PutOperationsCombineColours) {
  // The block is 0101 and the ground 0110: XOR gives 0011, OR 0111 and AND 0100. NOT ignores the
  // ground and turns 0101 into 1010.
  const struct {
    int op;
    int result;
  } cases[] = {{COPY_PUT, 0x5}, {XOR_PUT, 0x5 ^ 0x6}, {OR_PUT, 0x7}, {AND_PUT, 0x4}, {NOT_PUT, 0xA}};
  const std::vector<uint8_t> ground = solid(8, 1, '6');
  const std::vector<uint8_t> block = solid(8, 1, '5');
  for (const auto& c : cases) {
    // The ground is drawn again for each case, since the operation before has changed it.
    putimage(0, 0, ground.data(), COPY_PUT);
    putimage(0, 0, block.data(), c.op);
    EXPECT_EQ(gfx_pixel(0, 3, 0), c.result) << "operation " << c.op;
  }
}

TEST_F(GfxTest, StrokedTextDrawsInTheColourAndAdvancesByItsWidth) {
  settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
  setcolor(9);
  moveto(30, 40);
  outtext("H");
  int x = 0;
  int y = 0;
  platform::gfx_position(x, y);
  // The position moves right by the text's width and stays on the same line, so a further outtext
  // would carry on from there.
  EXPECT_EQ(x, 30 + textwidth("H"));
  EXPECT_EQ(y, 40);
  const int height = textheight("A");
  int inside = 0;
  int outside = 0;
  // Scans the whole page, not just the cell, so a stroke that strays anywhere is counted as
  // outside.
  for (int py = 0; py < 350; ++py)
    for (int px = 0; px < 640; ++px)
      if (gfx_pixel(0, px, py) == 9) {
        (px >= 30 && px < x && py >= 40 && py < 40 + height ? inside : outside)++;
      }
  EXPECT_GT(inside, 10) << "an H has two stems and a bar";
  EXPECT_EQ(outside, 0) << "glyph strokes stay in their cell";
  EXPECT_EQ(textwidth(" "), 8);
  EXPECT_EQ(height, 16);
  settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 2);
  EXPECT_EQ(textheight("A"), 32);
}

TEST_F(GfxTest, SixtySixCharLineFitsBesideThePicturesLeftEdge) {
  settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
  const char* lines[] = {
      "The Velto BBS is a multi-user Bulletin Board System that can run o",
      "with up to 256 simultaneous users on one PC, with a serial card fo",
      "Callers connect with any modem and terminal program at any speed..",
      "Sysops manage accounts, message forums, file libraries and polls.."};
  for (const char* line : lines) {
    // A line edited to fewer characters would pass the width check without proving anything.
    ASSERT_EQ(std::strlen(line), 66u) << line;
    // Text starts at column 27, which leaves 613 pixels for the 66 characters.
    EXPECT_LE(27 + textwidth(line), 640) << line;
  }
}

TEST_F(GfxTest, WindowKeysArriveWithTheirPcCodes) {
  // A code has the scan code in its high byte and the character in its low byte: Shift+A is 0x1E
  // for the key and 0x41 for 'A'. Keys without a character, such as Up with 0x4800, have a zero
  // low byte.
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;
    int code;
  };
  const Case cases[] = {
      {SDLK_ESCAPE, 0, nullptr, 0x011B}, {SDLK_RETURN, 0, nullptr, 0x1C0D},
      {SDLK_UP, 0, nullptr, 0x4800},     {SDLK_PAGEDOWN, 0, nullptr, 0x5100},
      {SDLK_F1, 0, nullptr, 0x3B00},     {SDLK_TAB, KMOD_LSHIFT, nullptr, 0x0F00},
      {SDLK_5, 0, "5", 0x0635},          {SDLK_a, KMOD_LSHIFT, "A", 0x1E41},
      {SDLK_c, KMOD_LCTRL, "c", 0x2E03},  // the text event of a Ctrl key is dropped
      {SDLK_x, KMOD_LALT, "x", 0x2D00},
  };
  for (const Case& c : cases) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = c.sym;
    down.key.keysym.mod = c.mod;
    SDL_PushEvent(&down);
    // SDL reports typed characters in a separate event after the key press. The pair must still
    // come out as a single key, which the last KBHIT of the loop checks.
    if (c.text) {
      SDL_Event text{};
      text.type = SDL_TEXTINPUT;
      std::strcpy(text.text.text, c.text);
      SDL_PushEvent(&text);
    }
    ASSERT_TRUE(KBHIT()) << std::hex << c.code;
    // Cast to 16 bits so that the value is compared as the unsigned code in the table.
    EXPECT_EQ(static_cast<uint16_t>(platform::read_key()), c.code) << std::hex << c.code;
    EXPECT_FALSE(KBHIT()) << std::hex << c.code;
  }
}

TEST_F(GfxTest, AltEnterSwitchesTheScreenAndIsNoKey) {
  SDL_Event down{};
  down.type = SDL_KEYDOWN;
  down.key.keysym.sym = SDLK_RETURN;
  // The same Return as in the key table, but with Alt held it must not reach the keyboard queue.
  down.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&down);
  EXPECT_FALSE(KBHIT());
}

TEST_F(GfxTest, ClosingTheWindowIsTheKeyFiveUntilGraphicsEnd) {
  // Queued before the close, so it has to be read first; the '5' for the closing must not overtake
  // it.
  platform::push_key(0x1E61);  // "a", typed before the close
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(GETCHC(), 'a');
  EXPECT_EQ(GETCHC(), '5');
  // a slide's text may take that key for itself: the next wait still sees one
  EXPECT_TRUE(KBHIT());
  EXPECT_EQ(GETCHC(), '5');
  // This poll leaves one '5' in the queue. It outlives closegraph and is read after the new
  // initgraph, and then no further one may follow, because the closing belonged to the old window.
  EXPECT_TRUE(KBHIT());
  closegraph();
  int driver = DETECT;
  int mode = 0;
  initgraph(&driver, &mode, nullptr);
  EXPECT_EQ(GETCHC(), '5') << "the one already queued";
  EXPECT_FALSE(KBHIT()) << "a new window starts open";
}

TEST_F(GfxTest, ToneFollowsSoundAndNosoundWithoutAnAudioDevice) {
  sound(25);
  EXPECT_EQ(platform::gfx_tone_hz(), 25u);
  nosound();
  EXPECT_EQ(platform::gfx_tone_hz(), 0u);
  // Starting a tone counts, stopping it doesn't, so the pair of calls leaves 1.
  EXPECT_EQ(platform::gfx_counters().tones, 1u);
}

TEST_F(GfxTest, DelayWaitsAtLeastItsTimeWithTheWindowUp) {
  // The fixture turns the virtual clock on, but steady_clock measures real time, so the delay has
  // to take place for real.
  platform::gfx_set_virtual_clock(false);
  const auto start = std::chrono::steady_clock::now();
  delay(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // Counts the milliseconds asked for, not those measured, so a delay that runs long still gives
  // exactly 30.
  EXPECT_EQ(platform::gfx_counters().delayed_ms, 30u);
}

}  // namespace
