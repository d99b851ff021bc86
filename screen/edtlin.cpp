// EDTLIN: the one-line field editor, with insert and overwrite modes (each
// with its own cursor shape), a caller's character check, and four options:
// 1 no cursor movement or deletion, 2 letters stored in upper case, 4 position
// relative to the print origin, 8 form mode (Tab, Shift-Tab, Up, Down and the
// field's edges leave it). Exports EDTLIN and EDTKEY, the key being handled,
// which the character check may replace (13 finishes the field). Touches no
// files.
#include <cstring>
#include <string>

#include "core/core.h"
#include "screen/screen.h"

int16_t EDTKEY = 0;

namespace {

using namespace keycode;

constexpr int kNoMoving = 1;
constexpr int kUpperCase = 2;
constexpr int kRelative = 4;
constexpr int kFormMode = 8;

struct Field {
  int x = 0;
  int y = 0;
  int length = 0;  // characters the field holds: size - 1
  int options = 0;
  int p = 0;       // cursor position within the field
};

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Prints the field's text as literal text, cut or padded to the field length,
// and places (or, with option 1, hides) the cursor.
void draw(const Field& field, const char* text, int attribute) {
  char line[81];
  int n = 0;
  while (n < field.length && text[n] != '\0') {
    line[n] = text[n];
    ++n;
  }
  while (n < field.length) line[n++] = ' ';
  line[n] = '\0';
  LOCATE(field.x, field.y);
  SSTATR(attribute);
  PRINTF("%s", line);
  if (field.options & kNoMoving) {
    if (CURCURS() != 0) CURSIZ(0);
  } else {
    const int column = field.p == field.length ? field.x + field.length - 1 : field.x + field.p;
    LOCATE(column, field.y);
  }
}

// The attribute of the cell at a position as the output engine takes it (8
// bits each); a position off the screen has no cell: the current attribute.
int attribute_at(int x, int y) {
  const auto column = static_cast<uint8_t>(x);
  const auto row = static_cast<uint8_t>(y);
  if (column >= 80 || row >= 25) return CURATR;
  const int attribute = FRZSEG()[(row * 80 + column) * 2 + 1];
  UNFREZ();
  return attribute;
}

// A caller that gives no check accepts every key that has a character.
int accept_character(int key, char*) { return key >= 32 && key <= 255; }

}  // namespace

int EDTLIN(int x, int y, int size, char* text, EdtCheck check, int options) {
  Field field;
  field.options = options;
  field.x = x;
  field.y = y;
  if (options & kRelative) {
    field.x += PXOFF;
    field.y += PYOFF;
  }
  field.length = size - 1;
  if (field.length < 1) return 1;
  if (field.length > 79) field.length = 79;
  if (check == nullptr) check = accept_character;

  const int screen_attribute = attribute_at(field.x, field.y);
  const std::string original = text;  // Esc puts it back exactly

  PADSTR(text, field.length + 1);
  text[field.length] = '\0';  // the field holds no more than its length
  field.p = TRMLEN(text);

  const int cursor_size = CURCURS();
  CURSIZ(1);
  bool insert = false;
  const int edit_attribute = COLOR ? 0x0F : 0x70;
  draw(field, text, edit_attribute);

  for (;;) {
    EDTKEY = static_cast<int16_t>(GETCHC());
    const uint16_t key = static_cast<uint16_t>(EDTKEY);
    const bool moving = !(options & kNoMoving);
    const bool form = (options & kFormMode) != 0;
    bool finished = false;

    auto delete_at_cursor = [&] {
      if (field.p >= field.length) return;
      std::memmove(text + field.p, text + field.p + 1,
                   static_cast<size_t>(field.length - field.p - 1));
      text[field.length - 1] = ' ';
    };

    switch (key) {
      case kEnter:
        finished = true;
        break;
      case kEsc:
        std::strcpy(text, original.c_str());
        draw(field, text, screen_attribute);
        CURSIZ(cursor_size);
        return 0;
      case kBackspace:
        if (moving && field.p > 0) {
          --field.p;
          delete_at_cursor();
        }
        break;
      case kDel:
        if (moving) delete_at_cursor();
        break;
      case kLeft:
        if (moving && field.p > 0) {
          --field.p;
        } else if (form) {
          finished = true;
        }
        break;
      case kRight:
        if (moving && field.p < static_cast<int>(std::strlen(text)) - 1) {
          ++field.p;
        } else if (form) {
          finished = true;
        }
        break;
      case kHome:
        field.p = 0;
        break;
      case kEnd:
        field.p = TRMLEN(text);
        break;
      case kIns:
        if (moving) {
          insert = !insert;
          CURSIZ(insert ? 2 : 1);
        }
        break;
      case kTab:
      case kShiftTab:
      case kUp:
      case kDown:
        if (form) finished = true;
        break;
      default: {
        // The check may open windows of its own and move the print origin.
        const int16_t px = PXOFF;
        const int16_t py = PYOFF;
        const bool accepted = check(static_cast<uint16_t>(EDTKEY), text) != 0;
        int c = static_cast<uint8_t>(EDTKEY & 0xFF);
        if (options & kUpperCase) c = upper(c);
        // A key without a character (low byte 0) is never stored: a NUL would
        // cut the field short.
        if (accepted && c != 0 && field.p < field.length) {
          if (insert) {
            const int last = TRMLEN(text);
            if (last < field.length) {
              if (last > field.p)
                std::memmove(text + field.p + 1, text + field.p,
                             static_cast<size_t>(last - field.p));
              text[field.p++] = static_cast<char>(c);
            }
          } else {
            text[field.p++] = static_cast<char>(c);
          }
        }
        PXOFF = px;
        PYOFF = py;
        const uint16_t now = static_cast<uint16_t>(EDTKEY);
        if (now == kEnter) finished = true;
        if (form && (now == kDown || now == kUp || now == kShiftTab || now == kTab))
          finished = true;
        break;
      }
    }
    if (finished) break;
    draw(field, text, edit_attribute);
  }

  draw(field, text, screen_attribute);
  TRIMEND(text);
  CURSIZ(cursor_size);
  return 1;
}
