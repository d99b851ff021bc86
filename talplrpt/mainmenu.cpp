// MAINMENU: the poll utility's main menu. The window explodes onto the screen
// the first time it is shown and is drawn at once every later time (after the
// template editor has put the start-up screen back); the two choices are a
// bar menu inside its inner box. Exports MAINMENU; touches no files.
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

namespace {

bool first_display = true;

const char* const kChoices[] = {
    "Generate a report to disk",  // 0
    "Configure report template",  // 1
};

}  // namespace

int MAINMENU() {
  if (first_display) {
    EXPLODETO(WINIMG, 13, 6, 66, 24, 13, 4);
    first_display = false;
  } else {
    const int16_t mode = EXPLODEM;
    EXPLODEM = 0;
    EXPLODETO(WINIMG, 13, 6, 66, 24, 13, 4);
    EXPLODEM = mode;
  }
  PROFF(0, 0);
  BARHATR = 0x7E;
  BARATR = 0x1E;
  return BARMENU(2, kChoices, 28, 19, 52, 20, 1);
}
