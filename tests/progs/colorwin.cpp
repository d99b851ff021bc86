// colorwin: a test-only program that draws a coloured window straight into
// the display memory (colours, bright and blinking text, the code page's
// glyphs, the attributes the monochrome adapter shows differently), shows the
// code of every key pressed on row 20, sounds the bell on "b", hides the
// cursor on "h" and makes it an underline on "u", and ends with exit code 0
// on Esc.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace {

uint8_t* memory = nullptr;

void put(int column, int row, const char* text, uint8_t attribute) {
  for (int i = 0; text[i] && column + i < 80; ++i) {
    uint8_t* cell = memory + (row * 80 + column + i) * 2;
    cell[0] = static_cast<uint8_t>(text[i]);
    cell[1] = attribute;
  }
}

void frame(int left, int top, int right, int bottom, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      char c = ' ';
      bool edge_row = row == top || row == bottom;
      bool edge_column = column == left || column == right;
      if (edge_row && edge_column) {
        c = row == top ? (column == left ? '\xc9' : '\xbb') : (column == left ? '\xc8' : '\xbc');
      } else if (edge_row) {
        c = '\xcd';
      } else if (edge_column) {
        c = '\xba';
      }
      char text[2] = {c, 0};
      put(column, row, text, attribute);
    }
  }
}

}  // namespace

int main() {
  memory = platform::text_memory(platform::video_mode() == 7 ? platform::kMonoSegment
                                                             : platform::kColourSegment);
  frame(10, 2, 69, 14, 0x1F);
  put(30, 2, " Colour window ", 0x1E);
  put(12, 4, "Bright white on blue", 0x1F);
  put(12, 5, "Blinking yellow on red", 0xCE);
  put(12, 6, "Glyphs: \x10 \x11 \xe1 \xe6 \xee \x01 \x02 \x7f \xdb\xb0\xb1\xb2", 0x1A);
  put(12, 7, "Green", 0x02);
  put(18, 7, "Bright red", 0x0C);
  put(29, 7, "Cyan on magenta", 0x53);
  put(45, 7, "Brown", 0x06);
  put(12, 9, "Underlined on mono", 0x01);
  put(31, 9, "Reverse", 0x70);
  put(39, 9, "Bright", 0x0F);
  put(46, 9, "Normal", 0x07);
  put(12, 12, "Press keys; Esc ends.", 0x17);
  platform::set_cursor_position(12, 13);
  platform::set_cursor_shape(4, 7);  // a half block
  for (;;) {
    uint16_t key = platform::read_key();
    char line[40];
    std::snprintf(line, sizeof line, "Key: %04X", key);
    put(12, 20, line, 0x07);
    if (key == 0x011B) break;
    if ((key & 0xFF) == 'b') platform::bell();
    if ((key & 0xFF) == 'h') platform::set_cursor_shape(0x20, 0);  // hidden
    if ((key & 0xFF) == 'u') platform::set_cursor_shape(6, 7);     // underline
  }
  platform::set_cursor_shape(6, 7);
  platform::dos_exit(0);
}
