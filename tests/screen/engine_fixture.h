// A fixture for the output engine's tests: the re-made PC reset, the engine's
// shared state (window, attribute, origin, ANSI interpretation and region,
// cursor, bell, print delay) back at its start values, and readers of cells.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/presenter.h"
#include "platform/testing.h"
#include "screen/screen.h"

namespace engine_test {

inline uint8_t* cell(int column, int row) { return FRZSEG() + (row * 80 + column) * 2; }
inline int glyph_at(int column, int row) { return cell(column, row)[0]; }
inline int attribute_at(int column, int row) { return cell(column, row)[1]; }

inline std::string text_at(int column, int row, int width) {
  std::string text;
  for (int i = 0; i < width; ++i) text += static_cast<char>(glyph_at(column + i, row));
  return text;
}

// Every cell of the display `glyph` in `attribute`.
inline void fill_screen(uint8_t glyph, uint8_t attribute) {
  uint8_t* screen = FRZSEG();
  for (int i = 0; i < 2000; ++i) {
    screen[i * 2] = glyph;
    screen[i * 2 + 1] = attribute;
  }
}

// Counts bells; draws nothing, has no input.
class BellCounter : public platform::Presenter {
 public:
  explicit BellCounter(int* bells) : bells_(bells) {}
  int colours() const override { return 16; }
  bool draws() const override { return false; }
  void draw(const platform::Screen&) override {}
  bool input(int, platform::KeySink&) override { return false; }
  void bell() override { ++*bells_; }
  void finish(const platform::Screen&) override {}
  void emergency() override {}

 private:
  int* bells_;
};

inline void reset_engine() {
  // End any ANSI sequence a test left open, and widen the ANSI scroll region
  // to the whole screen again.
  CURSACT(1);
  SETWIN(nullptr, 0, 0, 79, 24, 1);
  SETWIN(nullptr, 0, 0, 79, 24, 1);
  ANSION(1);
  PRINTF("Z");
  PRINTF("\x1b[1;25r");
  SETATR(7);
  ANSION(0);
  platform::testing::reset();
  SETATR(7);
  PROFF(0, 0);
  BELPER(7);
  PRFSPD(1);
  LOCATE(0, 0);
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine();
    fill_screen('.', 0x07);
  }
  void TearDown() override { reset_engine(); }
};

}  // namespace engine_test
