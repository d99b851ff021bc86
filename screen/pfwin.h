// Private to the screen library: the output engine's state and primitives that
// PFWIN shares with its ANSI interpreter (ansi.cpp). Callers outside screen/
// use screen.h only.
#pragma once
#include <cstdint>

namespace pfwin {

// The current window: target null writes the display; bounds are inclusive
// screen coordinates; a line feed on the last line scrolls when scroll is set.
struct Window {
  uint8_t* target = nullptr;
  uint8_t left = 0;
  uint8_t top = 0;
  uint8_t right = 79;
  uint8_t bottom = 24;
  uint8_t scroll = 1;
};
extern Window window;

// The position carried through one PRINTF call (written back at its end).
extern uint8_t column;
extern uint8_t row;

// The rows of the scroll region in force: the window's rows, narrowed by the
// ANSI scroll region while interpretation is on.
struct Rows {
  int top = 0;
  int bottom = 24;
};
Rows region();

// Character output: print delay (when asked), ANSI hand-over, control
// characters, glyphs with automatic wrap.
void put_char(uint8_t c, bool delay);
// A glyph written and wrapped with no delay and no interpretation.
void raw_put(uint8_t c);
void new_line();
void reverse_scroll();
void clear_region();
void clear_to_eol();

}  // namespace pfwin

namespace ansi {

// Bit 0 of the mode flags: interpretation off.
constexpr uint8_t kOff = 0x01;
extern uint8_t mode;
extern int8_t region_top;
extern int8_t region_bottom;

// True when interpretation is on and c belongs to a sequence (starts one or
// continues the one in progress).
inline bool takes(uint8_t c) {
  return (mode & kOff) == 0 && ((mode & 0x0E) != 0 || c == 0x1B);
}
// Pre: takes(c). Consumes one character of a sequence.
void feed(uint8_t c);

}  // namespace ansi
