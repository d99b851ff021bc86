// PFWIN: formatted output straight into the text display or a screen image,
// with one window, one attribute and one cursor for the whole program.
// Exports PRINTF (PRINTFV, CPRINTF), SETATR, CLREOL, LOCATE, RSTLOC, CURCURX,
// CURCURY, SETWIN, RSTWIN, PRFSPD, BELPER, CURSACT, FRZSEG, UNFREZ, AUXCRT and
// the globals CURATR, COLSEG, MONSEG. Hands ANSI sequences to ansi.cpp when
// interpretation is on. Reads and writes no files.
//
// Cells are two bytes (character, attribute), rows 160 bytes apart, in the
// display memory and in every screen image. Nothing is ever written outside
// the 80 x 25 cells of the buffer, whatever the cursor or the window says.
#include <cstring>

#include "platform/dos.h"
#include "platform/video.h"
#include "screen/pfwin.h"
#include "screen/screen.h"

uint8_t CURATR = 0x07;
uint16_t COLSEG = platform::kColourSegment;
uint16_t MONSEG = platform::kMonoSegment;

namespace pfwin {

Window window;
uint8_t column = 0;
uint8_t row = 0;

}  // namespace pfwin

using namespace pfwin;

namespace {

constexpr int kColumns = platform::kTextColumns;
constexpr int kRows = platform::kTextRows;

Window saved_window;
uint8_t located_column = 0;  // position before the last LOCATE
uint8_t located_row = 0;
uint8_t cursor_active = 1;
uint8_t virtual_column = 0;
uint8_t virtual_row = 0;
uint8_t deactivated_column = 0;
uint8_t deactivated_row = 0;
uint16_t bell_setting = 7;
uint16_t print_delay = 1;
uint16_t display_segment = 0;
uint8_t segment_computed = 0;

// The buffer of the call in progress (display memory or the window's image).
uint8_t* cells = nullptr;

void put_cell(int col, int r, uint8_t c) {
  if (cells == nullptr || col < 0 || col >= kColumns || r < 0 || r >= kRows) return;
  uint8_t* cell = cells + (r * kColumns + col) * 2;
  cell[0] = c;
  cell[1] = CURATR;
}

// Blanks in CURATR over columns left..right of rows top..bottom, clipped.
void blank_rect(int left, int top, int right, int bottom) {
  for (int r = top; r <= bottom; ++r)
    for (int col = left; col <= right; ++col) put_cell(col, r, ' ');
}

// Moves the window's columns of row `from` onto row `to`.
void copy_row(int from, int to) {
  if (cells == nullptr || from < 0 || from >= kRows || to < 0 || to >= kRows) return;
  int left = window.left;
  int right = window.right < kColumns ? window.right : kColumns - 1;
  if (left > right) return;
  std::memmove(cells + (to * kColumns + left) * 2, cells + (from * kColumns + left) * 2,
               static_cast<size_t>(right - left + 1) * 2);
}

void spend_print_delay() {
  // Counted down before it is tested: 1 waits not at all, 0 the longest.
  volatile uint16_t count = print_delay;
  do {
    count = static_cast<uint16_t>(count - 1);
  } while (count != 0);
}

void sound_bell() {
  if (bell_setting != 0) platform::bell();
}

// Through the BIOS; the re-made PC has one cursor, so the CRT controller path
// of segments F000h and up is the same cursor.
void cursor_read(uint8_t& col, uint8_t& r) {
  if (!cursor_active) {
    col = virtual_column;
    r = virtual_row;
    return;
  }
  int c = 0;
  int rr = 0;
  platform::get_cursor_position(c, rr);
  col = static_cast<uint8_t>(c);
  r = static_cast<uint8_t>(rr);
}

void cursor_write(uint8_t col, uint8_t r) {
  if (!cursor_active) {
    virtual_column = col;
    virtual_row = r;
    return;
  }
  platform::set_cursor_position(col, r);
}

// Display access at the start of PRINTF and CLREOL.
void begin_access() {
  cells = window.target != nullptr ? window.target : FRZSEG();
  cursor_read(column, row);
}

// ---- Formatted output --------------------------------------------------

struct Conversion {
  bool left = false;
  bool zero = false;
  bool has_width = false;
  bool has_precision = false;
  uint8_t number = 0;  // the number being collected: width, then precision
  uint8_t field = 0;   // the width saved at "."
};

void emit_padding(int count, char pad) {
  for (int i = 0; i < count; ++i) put_char(static_cast<uint8_t>(pad), true);
}

// Pads or cuts the converted text; lengths count in 8 bits.
void emit_field(const char* text, size_t length, const Conversion& how) {
  uint8_t length8 = static_cast<uint8_t>(length);
  uint8_t width = 0;
  if (how.has_precision) {
    if (length8 > how.number) {
      length = how.number;
      length8 = how.number;
    }
    width = how.field;
  } else if (how.has_width) {
    width = how.number;
  }
  int pad = length8 < width ? width - length8 : 0;
  if (how.left) {
    for (size_t i = 0; i < length; ++i) put_char(static_cast<uint8_t>(text[i]), true);
    emit_padding(pad, ' ');
    return;
  }
  emit_padding(pad, how.zero ? '0' : ' ');
  for (size_t i = 0; i < length; ++i) put_char(static_cast<uint8_t>(text[i]), true);
}

// Decimal without leading zeros, through 10000, 1000, 100 and 10.
int convert_decimal(uint16_t magnitude, bool negative, char* out) {
  int n = 0;
  if (negative) out[n++] = '-';
  bool started = false;
  for (uint16_t divisor : {10000, 1000, 100, 10}) {
    int digit = magnitude / divisor;
    magnitude = static_cast<uint16_t>(magnitude % divisor);
    if (digit != 0 || started) {
      out[n++] = static_cast<char>('0' + digit);
      started = true;
    }
  }
  out[n++] = static_cast<char>('0' + magnitude);
  return n;
}

int convert_hex(uint16_t value, char* out) {
  static const char digits[] = "0123456789ABCDEF";
  int n = 0;
  bool started = false;
  for (int shift = 12; shift > 0; shift -= 4) {
    int digit = (value >> shift) & 0x0F;
    if (digit != 0 || started) {
      out[n++] = digits[digit];
      started = true;
    }
  }
  out[n++] = digits[value & 0x0F];
  return n;
}

void convert(char conversion, const PfArg* arg, const Conversion& how) {
  // A missing argument or one of the wrong kind prints nothing.
  if (arg == nullptr) return;
  char number[8];
  int n = 0;
  if (conversion == 's') {
    if (arg->kind != PfArg::Kind::text) return;
    const char* text = arg->text != nullptr ? arg->text : "";
    emit_field(text, std::strlen(text), how);
    return;
  }
  if (arg->kind != PfArg::Kind::word) return;
  switch (conversion) {
    case 'd': {
      int16_t value = static_cast<int16_t>(arg->word);
      bool negative = value < 0;
      n = convert_decimal(negative ? static_cast<uint16_t>(0u - arg->word) : arg->word, negative,
                          number);
      break;
    }
    case 'u':
      n = convert_decimal(arg->word, false, number);
      break;
    case 'x':
    case 'X':
      n = convert_hex(arg->word, number);
      break;
    case 'c':
      number[n++] = static_cast<char>(arg->word & 0xFF);
      break;
  }
  emit_field(number, static_cast<size_t>(n), how);
}

bool is_conversion(uint8_t b) {
  return b == 'd' || b == 'u' || b == 'x' || b == 'X' || b == 'c' || b == 's';
}

}  // namespace

// ---- Character output and the screen primitives --------------------------

namespace pfwin {

Rows region() {
  Rows rows{window.top, window.bottom};
  if ((ansi::mode & ansi::kOff) == 0) {
    if (ansi::region_top > rows.top) rows.top = ansi::region_top;
    if (ansi::region_bottom < rows.bottom) rows.bottom = ansi::region_bottom;
    // A region that no longer meets the window (the window changed since the
    // region was set) leaves the window's rows in force.
    if (rows.top > rows.bottom) rows = Rows{window.top, window.bottom};
  }
  return rows;
}

void new_line() {
  column = window.left;
  Rows rows = region();
  if (row < rows.bottom) {
    ++row;
    return;
  }
  row = static_cast<uint8_t>(rows.bottom);
  if (!window.scroll) return;
  for (int r = rows.top; r < rows.bottom; ++r) copy_row(r + 1, r);
  blank_rect(window.left, rows.bottom, window.right, rows.bottom);
}

void reverse_scroll() {
  column = window.left;
  if (!window.scroll) return;
  Rows rows = region();
  for (int r = rows.bottom; r > rows.top; --r) copy_row(r - 1, r);
  blank_rect(window.left, rows.top, window.right, rows.top);
}

void clear_region() {
  Rows rows = region();
  blank_rect(window.left, rows.top, window.right, rows.bottom);
  column = window.left;
  row = static_cast<uint8_t>(rows.top);
}

void clear_to_eol() {
  // A cursor right of the window clears nothing (the count would wrap).
  if (column > window.right) return;
  blank_rect(column, row, window.right, row);
}

void raw_put(uint8_t c) {
  // Past the screen's last column the text continues on the next line.
  if (column >= kColumns) new_line();
  put_cell(column, row, c);
  if (column == window.right || column == kColumns - 1)
    new_line();
  else
    ++column;
}

void put_char(uint8_t c, bool delay) {
  if (delay) spend_print_delay();
  if (ansi::takes(c)) {
    ansi::feed(c);
    return;
  }
  switch (c) {
    case 0x0A:
      new_line();
      return;
    case 0x07:
      sound_bell();
      return;
    case 0x0D:
      column = window.left;
      return;
    case 0x0C:
      clear_region();
      return;
    case 0x08: {
      Rows rows = region();
      if (column == window.left || column == 0) {
        if (row <= rows.top || row == 0) return;
        column = window.right;
        --row;
      } else {
        --column;
      }
      put_cell(column, row, ' ');
      return;
    }
    default:
      raw_put(c);
  }
}

}  // namespace pfwin

// ---- Public routines ----------------------------------------------------

int PRINTFV(const char* format, const PfArg* args, int count) {
  begin_access();
  int next = 0;
  auto take = [&]() -> const PfArg* { return next < count ? &args[next++] : nullptr; };
  const char* f = format;
  while (*f != 0) {
    uint8_t c = static_cast<uint8_t>(*f++);
    if (c != '%') {
      put_char(c, true);
      continue;
    }
    const char* after_percent = f;
    Conversion how;
    bool first = true;
    for (;;) {
      uint8_t b = static_cast<uint8_t>(*f);
      if (b == 0 || (b == '-' && !first)) {
        // Not a conversion after all: the "%" and what follows print as text.
        put_char('%', true);
        f = after_percent;
        break;
      }
      ++f;
      first = false;
      if (b == '-') {
        how.left = true;
      } else if (b >= '0' && b <= '9') {
        how.number = static_cast<uint8_t>(how.number * 10 + (b - '0'));
        if (how.number == 0)
          how.zero = true;
        else
          how.has_width = true;
      } else if (b == '.') {
        how.field = how.number;
        how.number = 0;
        how.has_precision = true;
      } else if (is_conversion(b)) {
        convert(static_cast<char>(b), take(), how);
        break;
      } else {
        raw_put(b);  // "%%" prints "%", "%ld" prints "ld"
        break;
      }
    }
  }
  cursor_write(column, row);
  UNFREZ();
  platform::present_lazily();
  return 1;
}

void SETATR(int attribute) { CURATR = static_cast<uint8_t>(attribute); }

void CLREOL() {
  begin_access();
  clear_to_eol();
  UNFREZ();
}

void LOCATE(int col, int r) {
  cursor_read(located_column, located_row);
  cursor_write(static_cast<uint8_t>(col), static_cast<uint8_t>(r));
}

void RSTLOC() { cursor_write(located_column, located_row); }

int CURCURX() {
  uint8_t col = 0;
  uint8_t r = 0;
  cursor_read(col, r);
  return col;
}

int CURCURY() {
  uint8_t col = 0;
  uint8_t r = 0;
  cursor_read(col, r);
  return r;
}

void SETWIN(uint8_t* target, int left, int top, int right, int bottom, int scroll) {
  saved_window = window;
  window = Window{target,
                  static_cast<uint8_t>(left),
                  static_cast<uint8_t>(top),
                  static_cast<uint8_t>(right),
                  static_cast<uint8_t>(bottom),
                  static_cast<uint8_t>(scroll)};
}

void RSTWIN() { window = saved_window; }

void PRFSPD(uint16_t count) { print_delay = count; }

void BELPER(uint16_t setting) { bell_setting = setting; }

void CURSACT(int on) {
  if (on == 0 && cursor_active) {
    uint8_t col = 0;
    uint8_t r = 0;
    cursor_read(col, r);
    virtual_column = deactivated_column = col;
    virtual_row = deactivated_row = r;
    cursor_active = 0;
  } else if (on != 0 && !cursor_active) {
    cursor_active = 1;
    if (virtual_column != deactivated_column || virtual_row != deactivated_row)
      platform::set_cursor_position(virtual_column, virtual_row);
  }
}

uint8_t* FRZSEG() {
  if (!segment_computed) {
    display_segment = platform::video_mode() == 7 ? MONSEG : COLSEG;
    segment_computed = 1;
  }
  return platform::text_memory(display_segment);
}

void UNFREZ() {}

uint8_t* AUXCRT() { return platform::text_memory(platform::video_mode() == 7 ? COLSEG : MONSEG); }
