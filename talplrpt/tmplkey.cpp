// TMPLKEY, the template field's character check, and TMPLHELP, the help
// window of the template editor. F1 shows the help (Esc there abandons the
// run), PgUp and PgDn leave the field for the question before or after; only
// printable ASCII characters (32 to 126) go into a template. The help saves
// the whole screen and puts it back afterwards. Touches no files.
#include <cstring>

#include "screen/screen.h"
#include "talplrpt/talplrpt.h"
#include "talplrpt/tmplkey.h"

namespace {

using namespace keycode;

uint8_t help_screen[4000];

}  // namespace

int TMPLHELP() {
  std::memcpy(help_screen, FRZSEG(), sizeof help_screen);
  UNFREZ();
  EXPLODETO(HLPIMG, 13, 5, 66, 24, 13, 2);
  PROFF(0, 0);
  CURSIZ(0);
  const int key = GETCHC();
  RSTCUR();
  std::memcpy(FRZSEG(), help_screen, sizeof help_screen);
  UNFREZ();
  return key != kEsc;
}

int TMPLKEY(int key, char*) {
  switch (key) {
    case kF1:
      if (!TMPLHELP()) {
        EDTKEY = kEnter;
        TMPLQUIT = 1;
      }
      break;
    case kPgUp:
      TMPLBACK = 1;
      EDTKEY = kEnter;
      break;
    case kPgDn:
      EDTKEY = kEnter;
      break;
    default:
      break;
  }
  return key >= 32 && key <= 126;
}
