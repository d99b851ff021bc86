// ANSION and the ANSI sequence interpreter inside PFWIN's character output:
// colour selection (ESC [ ... m), cursor moves, save and restore, clearing,
// the scroll region (ESC [ t ; b r) and ESC D / ESC M, which scroll at the
// region's edges. Unknown sequences are echoed as ESC, "[" and the final
// character. Works on the engine's position, window and CURATR (pfwin.h).
// Reads and writes no files.
#include <array>

#include "screen/pfwin.h"
#include "screen/screen.h"

namespace ansi {

uint8_t mode = kOff;
int8_t region_top = 0;
int8_t region_bottom = 24;

}  // namespace ansi

using namespace pfwin;

namespace {

// Mode flags above bit 0.
constexpr uint8_t kEscape = 0x02;     // ESC received
constexpr uint8_t kBracket = 0x04;    // "[" or ";" received, a parameter may start
constexpr uint8_t kDigits = 0x08;     // inside a parameter's digits
constexpr int kParameters = 20;
constexpr int kTableSize = 50;

uint16_t parameter_count = 0;
uint8_t parameters[kParameters];
uint8_t saved_row = 0;
uint8_t saved_column = 0;
uint8_t final_character = 0;
uint8_t ansi_attribute = 0x07;

// Select graphic rendition: attribute := (attribute AND and[p]) OR or[p].
struct Rendition {
  std::array<uint8_t, kTableSize> and_mask{};
  std::array<uint8_t, kTableSize> or_mask{};
};

constexpr Rendition make_rendition() {
  Rendition t;
  for (int p = 0; p < kTableSize; ++p) {
    t.and_mask[p] = 0xFF;
    t.or_mask[p] = 0x00;
  }
  t.and_mask[0] = 0x00, t.or_mask[0] = 0x07;  // white on black
  t.or_mask[1] = 0x08;                         // high intensity on
  t.and_mask[2] = 0xF7;                        // high intensity off
  t.and_mask[4] = 0xF8, t.or_mask[4] = 0x01;   // blue (underline in monochrome)
  t.or_mask[5] = 0x80;                         // blink
  t.or_mask[6] = 0x80;
  t.and_mask[7] = 0xF8, t.or_mask[7] = 0x70;   // reverse
  t.and_mask[8] = 0x00;                        // concealed
  constexpr uint8_t pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) {
    t.and_mask[30 + i] = 0xF8;
    t.or_mask[30 + i] = pc_colour[i];
    t.and_mask[40 + i] = 0x8F;
    t.or_mask[40 + i] = static_cast<uint8_t>(pc_colour[i] << 4);
  }
  return t;
}
constexpr Rendition kRendition = make_rendition();

// Holds the position within the scroll region's rows and the window's
// columns, on signed 8-bit values.
void hold_position() {
  Rows rows = region();
  int r = static_cast<int8_t>(row);
  int c = static_cast<int8_t>(column);
  if (r < rows.top) r = rows.top;
  if (r > rows.bottom) r = rows.bottom;
  if (c < window.left) c = window.left;
  if (c > window.right) c = window.right;
  row = static_cast<uint8_t>(r);
  column = static_cast<uint8_t>(c);
}

// ESC D: down one row; on (or below) the region's bottom row, a new line.
void index_down() {
  Rows rows = region();
  if (static_cast<int8_t>(row) >= rows.bottom) {
    new_line();
    return;
  }
  row = static_cast<uint8_t>(row + 1);
  hold_position();
}

// ESC M: up one row; on (or above) the region's top row, a reverse scroll.
void index_up() {
  Rows rows = region();
  if (static_cast<int8_t>(row) <= rows.top) {
    row = static_cast<uint8_t>(rows.top);
    reverse_scroll();
    return;
  }
  row = static_cast<uint8_t>(row - 1);
  hold_position();
}

void echo() {
  raw_put(0x1B);
  raw_put('[');
  raw_put(final_character);
}

void select_rendition() {
  int last = parameter_count == 0 ? 1 : parameter_count;
  if (last > kParameters) last = kParameters;
  for (int i = 0; i < last; ++i) {
    uint8_t p = parameters[i];
    if (p >= kTableSize) continue;  // outside the tables: ignored
    CURATR = static_cast<uint8_t>((CURATR & kRendition.and_mask[p]) | kRendition.or_mask[p]);
  }
}

void set_region() {
  auto top = static_cast<int8_t>(parameters[0] - 1 + window.top);
  auto bottom = static_cast<int8_t>(parameters[1] - 1 + window.top);
  if (bottom > window.bottom || bottom < top) return;
  ansi::region_top = top;
  ansi::region_bottom = bottom;
}

// Pre: the final character of ESC [ ... has been read.
void execute(uint8_t c) {
  final_character = c;
  ansi::mode &= ansi::kOff;
  uint8_t p1 = parameters[0];
  uint8_t p2 = parameters[1];
  uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
  if (c == 'R') lower = 'R';  // the region needs a lower-case "r"
  switch (lower) {
    case 'm':
      select_rendition();
      return;
    case 'a':
      row = static_cast<uint8_t>(row - p1);
      break;
    case 'b':
      row = static_cast<uint8_t>(row + p1);
      break;
    case 'c':
      column = static_cast<uint8_t>(column + p1);
      break;
    case 'd':
      column = static_cast<uint8_t>(column - p1);
      break;
    case 'h':
    case 'f':
      row = static_cast<uint8_t>(p1 - 1 + window.top);
      column = static_cast<uint8_t>(p2 - 1 + window.left);
      break;
    case 's':
      saved_row = row;
      saved_column = column;
      return;
    case 'u':
      row = saved_row;
      column = saved_column;
      break;
    case 'j':
      if (p1 == 2)
        clear_region();
      else
        echo();
      return;
    case 'k':
      clear_to_eol();
      return;
    case 'r':
      set_region();
      return;
    default:
      echo();
      return;
  }
  hold_position();
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace ansi {

void feed(uint8_t c) {
  if ((mode & (kEscape | kBracket | kDigits)) == 0) {
    // Pre: c is ESC.
    mode = kEscape;
    parameter_count = 0;
    parameters[0] = 1;
    parameters[1] = 1;
    return;
  }
  if (mode & kEscape) {
    if (c == '[') {
      mode = kBracket;
      return;
    }
    mode &= kOff;
    if (c == 'D') {
      index_down();
    } else if (c == 'M') {
      index_up();
    } else {
      raw_put(0x1B);
      put_char(c, false);
    }
    return;
  }
  if (mode & kBracket) {
    if (is_digit(c)) {
      if (parameter_count < kParameters) parameters[parameter_count] = static_cast<uint8_t>(c - '0');
      mode = kDigits;
    } else if (c == ';') {
      ++parameter_count;  // an empty parameter keeps its slot's value
    } else {
      execute(c);
    }
    return;
  }
  // Inside a parameter's digits.
  if (is_digit(c)) {
    if (parameter_count < kParameters)
      parameters[parameter_count] =
          static_cast<uint8_t>(parameters[parameter_count] * 10 + (c - '0'));
    return;
  }
  ++parameter_count;
  if (c == ';') {
    mode = kBracket;
    return;
  }
  execute(c);
}

}  // namespace ansi

void ANSION(int on) {
  if (on != 0) {
    ansi::mode &= static_cast<uint8_t>(~ansi::kOff);
    CURATR = ansi_attribute;
    if (ansi::region_top < window.top) ansi::region_top = static_cast<int8_t>(window.top);
    if (ansi::region_bottom > window.bottom) ansi::region_bottom = static_cast<int8_t>(window.bottom);
  } else {
    ansi::mode |= ansi::kOff;
    ansi_attribute = CURATR;
  }
}
