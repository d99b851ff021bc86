// PFWIN: formatted output straight into the text display or a screen image,
// with one window, one attribute and one cursor for the whole program.
// Exports PRINTF (PRINTFV, CPRINTF), SETATR, CLREOL, LOCATE, RSTLOC, CURCURX,
// CURCURY, SETWIN, RSTWIN, PRFSPD, BELPER, CURSACT, FRZSEG, UNFREZ, AUXCRT and
// the globals CURATR, COLSEG, MONSEG. Formats are read by pfformat.h; ANSI
// sequences go to ansi.cpp when interpretation is on. Reads and writes no files.
//
// Cells are two bytes (character, attribute), rows 160 bytes apart, in the
// display memory and in every screen image. Nothing is ever written outside
// the 80 x 25 cells of the buffer, whatever the cursor or the window says.
#include <cstring>

#include "platform/dos.h"
#include "platform/video.h"
#include "screen/pfformat.h"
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

// Blanks in CURATR over columns left..right of rows top..bottom, clipped to
// the buffer once for the whole rectangle.
void blank_rect(int left, int top, int right, int bottom) {
  if (cells == nullptr) return;
  if (left < 0) left = 0;
  if (right >= kColumns) right = kColumns - 1;
  if (top < 0) top = 0;
  if (bottom >= kRows) bottom = kRows - 1;
  for (int r = top; r <= bottom; ++r) {
    uint8_t* cell = cells + (r * kColumns + left) * 2;
    for (int col = left; col <= right; ++col, cell += 2) {
      cell[0] = ' ';
      cell[1] = CURATR;
    }
  }
}

// Moves the window's columns of rows first..last (each clipped to the
// buffer) by `by` rows: up for -1, down for +1, in the order that never
// overwrites a row before it has moved.
void move_rows(int first, int last, int by) {
  if (cells == nullptr) return;
  int left = window.left;
  int right = window.right < kColumns ? window.right : kColumns - 1;
  if (left > right) return;
  // Only rows that are in the buffer and land in it move.
  if (first < 0) first = 0;
  if (first + by < 0) first = -by;
  if (last >= kRows) last = kRows - 1;
  if (last + by >= kRows) last = kRows - 1 - by;
  size_t bytes = static_cast<size_t>(right - left + 1) * 2;
  // Rows are 160 bytes apart, so no two of them overlap.
  auto move = [&](int from) {
    std::memcpy(cells + ((from + by) * kColumns + left) * 2, cells + (from * kColumns + left) * 2, bytes);
  };
  if (by < 0)
    for (int r = first; r <= last; ++r) move(r);
  else
    for (int r = last; r >= first; --r) move(r);
}

void spend_print_delay() {
  // Counted down before it is tested: 1 waits not at all, 0 the longest.
  if (print_delay == 1) return;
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
  move_rows(rows.top + 1, rows.bottom, -1);
  blank_rect(window.left, rows.bottom, window.right, rows.bottom);
}

void reverse_scroll() {
  column = window.left;
  if (!window.scroll) return;
  Rows rows = region();
  move_rows(rows.top, rows.bottom - 1, 1);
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

namespace {

// The screen's side of the formatter: text characters take the print delay
// and are interpreted, the byte ending a specification is a plain glyph.
struct ScreenSink {
  void put(uint8_t c) { put_char(c, true); }
  void raw(uint8_t c) { raw_put(c); }
  // put() of each character in turn. A stretch of glyphs (most of any text)
  // that ends before the window's right column and the screen's last needs
  // no wrap, so its cells are written in a row.
  void text(const char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
      uint8_t c = static_cast<uint8_t>(p[i]);
      if (c < 0x20 || ansi::takes(c)) {
        put_char(c, true);
        ++i;
        continue;
      }
      // No glyph is taken by the interpreter unless c is: the mode that
      // decides it stays as it is through the stretch.
      uint8_t limit = window.right < kColumns - 1 ? window.right : kColumns - 1;
      if (cells != nullptr && row < kRows && column < limit) {
        uint8_t* cell = cells + (row * kColumns + column) * 2;
        uint8_t attribute = CURATR;
        uint8_t at = column;
        do {
          spend_print_delay();
          cell[0] = c;
          cell[1] = attribute;
          cell += 2;
          ++at;
          ++i;
        } while (i < n && at < limit && (c = static_cast<uint8_t>(p[i])) >= 0x20);
        column = at;
        continue;
      }
      spend_print_delay();
      raw_put(c);
      ++i;
    }
  }
};

}  // namespace

int PRINTFV(const char* format, const PfArg* args, int count) {
  begin_access();
  ScreenSink sink;
  pf_format(sink, format, args, count);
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
