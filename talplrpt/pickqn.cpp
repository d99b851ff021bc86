// PICKQN: the questionnaire picker. Lists the names of the questionnaire list
// in a bar menu; the one picked goes to the template editor (EDTTMPL), Esc
// goes back to the main menu. With no questionnaire listed the menu is empty
// and only Esc leaves it. Exports PICKQN; touches no files itself.
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"
#include "talplrpt/tmplkey.h"

void PICKQN() {
  CURSIZ(0);
  EXPLODE(PICKIMG, 26, 6, 52, 18);
  PROFF(0, 0);
  BARHATR = 0x70;
  BARATR = 0x3F;
  const int picked = BARMENU(QNCOUNT, QNNAMES, 28, 8, 50, 17, 1);
  if (picked != -27) EDTTMPL(picked);
  TMPLQNO = 0;
}
