// The display engine: start-up, cuts and the bit fade, page flips, colour
// substitution, flashes and colour cycles, with their key handling.
#include <vector>

#include "engine_fixture.h"
#include "screen/screen.h"

namespace {

// Fills a whole page with one colour through the kit's image copy.
void fill_page(int page, int colour) {
  const int bytes = 80;
  std::vector<uint8_t> row(6 + 4 * bytes, 0);
  row[0] = 0x7F;  // 640 - 1
  row[1] = 0x02;
  for (int plane = 0; plane < 4; ++plane)
    if (colour >> plane & 1)
      for (int i = 0; i < bytes; ++i) row[4 + (3 - plane) * bytes + i] = 0xFF;
  setactivepage(page);
  for (int y = 0; y < 350; ++y) putimage(0, y, row.data(), COPY_PUT);
}

TEST(Detection, NoDisplayIsNoAdapterAndGraphicsNeverStart) {
  platform::testing::reset();
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(ISEVGA(), 0);
  EXPECT_EQ(GDRIV, grNotDetected);
  EXPECT_FALSE(platform::gfx_has_window());
}

TEST_F(EngineTest, StartLeavesEveryEntryBlackWhateverIsDrawn) {
  EXPECT_EQ(GDRIV, VGA);
  EXPECT_EQ(GMODE, 1);
  fill_page(0, 3);
  expect_black();
  for (int i = 0; i < 17; ++i) EXPECT_EQ(EGAP[i], 0) << i;
  EXPECT_EQ(shown(100, 100), 0x000000u);
}

TEST_F(EngineTest, CutsTakeOneStepOfSixteenWrites) {
  EGAFADE(5);
  expect_hardware(kTarget);
  EXPECT_EQ(writes(), 16u);
  EGAFADE(4);
  expect_black();
  EXPECT_EQ(writes(), 32u);
}

TEST_F(EngineTest, FadesTakeSixChangingStepsOfTheTargetPalette) {
  EGAFADE(5);
  platform::gfx_reset_counters();
  EGAFADE(0);  // bits 0 to 5 of the target palette each change something
  EXPECT_EQ(writes(), 6u * 16);
  expect_black();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(EGAP[i], 0) << i;
  EGAFADE(1);
  EXPECT_EQ(writes(), 12u * 16);
  expect_hardware(kTarget);
  platform::gfx_reset_counters();
  EGAFADE(1);  // already there: no step changes anything
  EXPECT_EQ(writes(), 0u);
}

TEST_F(EngineTest, FadeMovesOnlyTheBitsOfTheTargetPalette) {
  EGAP2B[1] = 0x20;  // weak red alone: a single changing step
  EGAFADE(5);
  platform::gfx_reset_counters();
  EGAP[2] = 0x3B;  // holds bit 0, which its target 3Ah lacks
  EGAFADE(0);
  EXPECT_EQ(EGAP[1], 0);
  EXPECT_EQ(platform::gfx_palette(1), 0);
  EXPECT_EQ(EGAP[2], 0x01) << "a bit the target lacks is not the fade's to clear";
  EXPECT_EQ(writes(), 6u * 16);
}

TEST_F(EngineTest, FlipTwiceShowsPageOneThenPageZeroInFullColour) {
  fill_page(0, 3);  // yellow
  fill_page(1, 1);  // light red
  EGAFLIP(4, 5);
  EXPECT_EQ(platform::gfx_visual_page(), 1);
  EXPECT_EQ(EGAPAGR, 1);
  EXPECT_EQ(EGAPAGW, 0);
  expect_hardware(kTarget);
  EXPECT_EQ(shown(320, 175), 0xFF5555u);
  EGAFLIP(4, 5);
  EXPECT_EQ(platform::gfx_visual_page(), 0);
  EXPECT_EQ(EGAPAGR, 0);
  EXPECT_EQ(EGAPAGW, 1);
  expect_hardware(kTarget);
  EXPECT_EQ(shown(320, 175), 0xFFFF55u);
  EXPECT_EQ(platform::gfx_active_page(), 1) << "a flip does not move the drawing page";
}

TEST_F(EngineTest, SubstitutionShowsAfterFlipEndRestoresColours) {
  const int16_t list[] = {10, 14, 9};
  EGAFLIP(4, 5);
  SETCYCLE(list, 3, 1, 12);
  for (int16_t entry : list) EXPECT_EQ(EGAP2B[entry], 0x01) << entry;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(EGAORG[i], kTarget[i]) << "saved " << i;
  EGAFLIP(4, 5);
  for (int i = 0; i < 16; ++i) {
    const bool listed = i == 9 || i == 10 || i == 14;
    EXPECT_EQ(platform::gfx_palette(i), listed ? 0x01 : kTarget[i]) << "entry " << i;
  }
  platform::gfx_reset_counters();
  SETCYCLE(list, 3, 0, 0);
  EXPECT_EQ(writes(), 0u) << "ending it leaves the hardware alone";
  EXPECT_EQ(platform::gfx_palette(10), 0x01);
  EGAFLIP(4, 5);
  expect_hardware(kTarget);
}

TEST_F(EngineTest, FlashWithKeyWaitingChangesNothingTakesTheKey) {
  EGAFADE(5);
  platform::gfx_reset_counters();
  platform::push_key(0x1E61);
  PALFLASH(9, 1, 120);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(delayed(), 0u);
  expect_hardware(kTarget);
  EXPECT_FALSE(platform::key_waiting());
}

// A key that ends the lamp flashes is gone whole: an arrow key's scan code
// left behind would count as a key at every later wait while GETCHC waits
// for a new one (the show would stop timing out and need two presses a slide).
TEST_F(EngineTest, FlashDiscardsTheWholeKeyWhateverKindItIs) {
  struct Case {
    const char* what;
    uint16_t key;
  };
  const Case cases[] = {{"x", 0x2D78},    {"Right", 0x4D00}, {"PgDn", 0x5100},
                        {"Home", 0x4700}, {"F1", 0x3B00},    {"Esc", 0x011B}};
  for (const Case& c : cases) {
    platform::push_key(c.key);
    PALFLASH(9, 1, 120);
    ASSERT_FALSE(KBHIT()) << c.what;  // else GETCHC below would wait for ever
    platform::gfx_reset_counters();
    EXPECT_EQ(GENDELAY(2), 0) << c.what << ": the next wait times out";
    EXPECT_EQ(delayed(), 1900u) << c.what;
  }
}

TEST_F(EngineTest, FlashRunsFiveTurnsPerCountEndsInItsOwnColour) {
  EGAFADE(5);
  platform::gfx_reset_counters();
  PALFLASH(10, 2, 2);
  EXPECT_EQ(writes(), 2u * 5 * 2);
  EXPECT_EQ(delayed(), 2u * 5 * 500);
  EXPECT_EQ(platform::gfx_palette(10), kTarget[10]);
}

TEST_F(EngineTest, CyclePassCounts) {
  const int16_t one[] = {10};
  const int16_t seven[] = {8, 9, 10, 11, 14, 5, 3};
  struct Case {
    const int16_t* list;
    int count, delay_ms, duration, twice;
    uint64_t passes, step_ms;
  };
  const Case cases[] = {
      {one, 1, 250, 10, 1, 20, 250},     // 10 seconds over one entry
      {seven, 7, 100, 5, 0, 50, 100},    // a highlight running through seven entries
      {one, 1, 0, 1, 0, 1000, 1},        // a delay of 0 is held to 1 ms
      {one, 1, 2000, 3, 0, 3, 1000},     // above a second is held to 1000 ms
      {one, 1, 100, 5000, 0, 1, 100},    // a pass count past 16 bits still runs one pass
  };
  for (const Case& c : cases) {
    platform::gfx_reset_counters();
    PALCYCLE(c.list, c.count, c.delay_ms, c.duration, 2, 12, c.twice);
    const uint64_t per_pass_writes = 2u * c.count;
    const uint64_t per_pass_ms = (c.twice ? 2u : 1u) * c.count * c.step_ms;
    EXPECT_EQ(writes(), c.passes * per_pass_writes) << c.delay_ms << " ms, " << c.duration;
    EXPECT_EQ(delayed(), c.passes * per_pass_ms) << c.delay_ms << " ms, " << c.duration;
    for (int i = 0; i < c.count; ++i)
      EXPECT_EQ(platform::gfx_palette(c.list[i]), kTarget[12]) << "left in colour b";
    EXPECT_EQ(SKIPWAIT, 0);
  }
}

TEST_F(EngineTest, CycleStoppedByAKeyTakesItAndSkipsTheNextWait) {
  const int16_t list[] = {8, 9, 10};
  platform::push_key(0x011B);
  PALCYCLE(list, 3, 100, 10, 1, 15, 0);
  EXPECT_EQ(writes(), 0u);
  EXPECT_EQ(SKIPWAIT, 1);
  EXPECT_FALSE(platform::key_waiting());
}

// The show's times are its own: however long a frame takes to present (a
// large window, a busy machine), a colour effect and the slide wait last what
// their delays add up to, give or take the one frame that shows their end.
TEST_F(EngineTest, EffectTimesHoldWhateverAFrameCosts) {
  const int16_t seven[] = {8, 9, 10, 11, 14, 5, 3};
  for (unsigned cost_ms : {0u, 5u, 20u, 40u}) {
    platform::gfx_set_present_cost(cost_ms);
    struct Effect {
      const char* what;
      void (*run)();
      uint64_t ms;
    };
    static const int16_t* list;
    list = seven;
    const Effect effects[] = {
        {"highlight through seven entries", [] { PALCYCLE(list, 7, 100, 2, 1, 15, 0); }, 14000},
        {"one entry lit and resting", [] { PALCYCLE(list, 1, 250, 4, 2, 12, 1); }, 4000},
        {"lamp flash", [] { PALFLASH(10, 2, 2); }, 5000},
        {"slide wait", [] { GENDELAY(3); }, 2900},
    };
    for (const Effect& e : effects) {
      const uint64_t start = platform::gfx_clock_ms();
      e.run();
      const uint64_t took = platform::gfx_clock_ms() - start;
      // A delay that follows the previous effect closely takes its last frame
      // out of its own time: up to one frame short.
      EXPECT_GE(took + cost_ms, e.ms) << e.what << ", frames of " << cost_ms << " ms";
      EXPECT_LE(took, e.ms + cost_ms) << e.what << ", frames of " << cost_ms << " ms";
    }
  }
}

// Frames show only whole palettes: a slide change (a cut to black, the page
// switch, a cut to the target colours) and the closing fade never present a
// frame in the middle of their sixteen palette writes, however often frames
// come due.
std::vector<std::vector<uint8_t>> seen_palettes;
void record_frame(const uint8_t* palette, int /*visual*/) {
  seen_palettes.emplace_back(palette, palette + 16);
}

TEST_F(EngineTest, FramesShowOnlyWholePalettesAtFlipsAndEnd) {
  platform::gfx_set_present_cost(20);  // every frame is due again at once
  EGAFADE(5);
  delay(1);
  seen_palettes.clear();
  platform::gfx_set_frame_observer(record_frame);
  for (int i = 0; i < 4; ++i) {
    setactivepage(EGAPAGW);
    std::vector<uint8_t> block = {7, 0, 7, 0};  // an 8 x 8 block of colour 3
    block.resize(4 + 4 * 8 + 2, 0);
    for (int row = 0; row < 8; ++row) block[4 + row * 4 + 2] = block[4 + row * 4 + 3] = 0xFF;
    putimage(100, 100, block.data(), COPY_PUT);
    EGAFLIP(4, 5);
    KBHIT();
    delay(1);
  }
  const std::vector<uint8_t> target(kTarget, kTarget + 16);
  const std::vector<uint8_t> black(16, 0);
  ASSERT_FALSE(seen_palettes.empty());
  for (const auto& palette : seen_palettes)
    EXPECT_TRUE(palette == target || palette == black) << "a frame between two palettes";

  // The closing fade: each frame is one of the fade's whole steps.
  std::vector<std::vector<uint8_t>> steps = {target};
  for (int bit = 0; bit < 8; ++bit) {
    std::vector<uint8_t> step = steps.back();
    for (uint8_t& v : step) v = static_cast<uint8_t>(v & ~(1u << bit));
    steps.push_back(step);
  }
  seen_palettes.clear();
  IMGCLOSE();
  for (const auto& palette : seen_palettes) {
    bool whole = false;
    for (const auto& step : steps) whole = whole || palette == step;
    EXPECT_TRUE(whole) << "a frame in the middle of a fade step";
  }
  platform::gfx_set_frame_observer(nullptr);
  EGAINIT();  // TearDown closes graphics
}

}  // namespace
