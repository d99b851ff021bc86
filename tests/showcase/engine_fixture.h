// The display engine on the headless graphics kit: SDL2's dummy drivers, a
// virtual clock (delays are counted, not slept), the show's start-up state
// (graphics on, saved palette taken, page 0 shown and page 1 hidden), and the
// target palette put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/gfx/graphics.h"
#include "platform/keyboard.h"
#include "platform/testing.h"
#include "showcase/showcase.h"

namespace {

// The target palette as the show starts with it.
constexpr uint8_t kTarget[17] = {0x3F, 0x3C, 0x3A, 0x3E, 0x39, 0x3D, 0x3B, 0x38, 0x07,
                                 0x04, 0x02, 0x14, 0x01, 0x05, 0x03, 0x00, 0x00};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::reset();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    std::memcpy(EGAP2B, kTarget, sizeof EGAP2B);
    ASSERT_EQ(ISEVGA(), 1);
    EGAINIT();
    std::memcpy(EGAORG, EGAP2B, sizeof EGAORG);
    EGAPAGR = 0;
    EGAPAGW = 1;
    settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
    C = 0;
    SKIPWAIT = 0;
    IMGDIR = "";  // pictures only from the test's own directory
    platform::gfx_set_virtual_clock(true);
    platform::gfx_reset_counters();
  }
  void TearDown() override {
    EGADINIT();
    std::memcpy(EGAP2B, kTarget, sizeof EGAP2B);
    platform::gfx_set_virtual_clock(false);
    platform::testing::reset();
  }

  static uint64_t writes() { return platform::gfx_counters().palette_writes; }
  static uint64_t delayed() { return platform::gfx_counters().delayed_ms; }
  // The colour shown at a screen point: the visible page through the hardware palette.
  static uint32_t shown(int x, int y) {
    return platform::gfx_ega_rgb(
        platform::gfx_palette(platform::gfx_pixel(platform::gfx_visual_page(), x, y)));
  }
  static void expect_hardware(const uint8_t* palette) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(platform::gfx_palette(i), palette[i]) << "entry " << i;
  }
  static void expect_black() {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(platform::gfx_palette(i), 0) << "entry " << i;
  }
};

}  // namespace
