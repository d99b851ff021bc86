// The graphics kit in its headless form for tests: SDL2's dummy video and
// audio drivers, the software renderer, a virtual clock unless a test wants
// real time, and the BIOS keyboard reset.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/graphics.h"
#include "platform/testing.h"

inline void use_headless_drivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
}

class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::reset();
    use_headless_drivers();
    int driver = DETECT;
    int mode = 0;
    detectgraph(&driver, &mode);
    ASSERT_EQ(driver, VGA);
    initgraph(&driver, &mode, nullptr);
    platform::gfx_set_virtual_clock(true);
    platform::gfx_reset_counters();
  }
  void TearDown() override {
    closegraph();
    platform::gfx_set_virtual_clock(false);
    platform::testing::reset();
  }
};
