// LOADQNS builds the questionnaire list from the ten name messages of
// talpolls.mcv (messages 4 to 13): each non-empty name loses its ANSI
// sequences and keeps its first 8 characters, blanks included. With at least
// one questionnaire it allocates the template table and fills it from
// TALPLRPT.SPC (LOADTMPL). Exports QNCOUNT, QNNAMES, QNSLOT and QNMBK.
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

int16_t QNCOUNT = 0;
char* QNNAMES[10] = {};
int16_t QNSLOT[10] = {};
MSGBLK* QNMBK = nullptr;

void LOADQNS() {
  for (int slot = 0; slot < 10; ++slot) {
    char* name = RAWMSG(QNNAMMSG + slot);
    if (name[0] == '\0') continue;
    STPANSI(name);
    QNNAMES[QNCOUNT] = static_cast<char*>(ALCMEM(9));
    QNSLOT[QNCOUNT] = static_cast<int16_t>(slot);
    PADCPY(QNNAMES[QNCOUNT], name, 9);
    ++QNCOUNT;
  }
  if (QNCOUNT == 0) return;
  TMPLTAB = static_cast<char*>(ALCZER(static_cast<uint16_t>(QNCOUNT * TMPLBLK)));
  LOADTMPL();
}
