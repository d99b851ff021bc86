// GENRPT, the report run: the "Reading Data" window, the templates of
// TALPLRPT.SPC and the answers of talprsps.txt into the tally store, the
// "Generating Report" window and TALPLRPT.TXT. READWIN, SHOWPROG and GENWIN
// are its windows and the readers' progress line.
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

void READWIN() {
  EXPLODETO(WINIMG, 54, 0, 76, 4, 28, 8);
  PROFF(0, 0);
  SSTATR(0x3F);
}

void SHOWPROG(const char* text) {
  LOCATE(38, 10);
  PRINTF("%s", text);
}

void GENWIN() {
  EXPLODETO(WINIMG, 31, 0, 53, 4, 28, 8);
  PROFF(0, 0);
}

void GENRPT() {
  READWIN();
  RDTMPL();
  RDRESP();
  GENWIN();
  WRTRPT();
}
