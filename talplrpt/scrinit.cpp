// SCRINIT, the screen start-up: keeps a copy of the text screen as the
// program found it (SAVSCN, put back by FINISH and after the template
// editor), decides between colour and monochrome from bbsvelto.mcv, adapts
// the four stored screens to the display and hides the cursor.
#include <cstring>

#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

uint8_t SAVSCN[4000];

void SCRINIT() {
  std::memcpy(SAVSCN, FRZSEG(), sizeof SAVSCN);
  UNFREZ();
  INICOLOR();
  MONOSCN(WINIMG);
  MONOSCN(EDTIMG);
  MONOSCN(HLPIMG);
  MONOSCN(PICKIMG);
  CURSIZ(0);
}
