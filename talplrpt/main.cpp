// talplrpt: the poll report utility. Start-up (message buffer, talpolls.mcv,
// the screen and the questionnaire list), then either the report at once
// ("-R", in any case, as the only argument) or the main menu until the
// operator generates a report or leaves with Esc.
#include "platform/dos.h"
#include "talplrpt/talplrpt.h"

int main(int argc, char** argv) {
  INIMSG(2048);
  QNMBK = OPNMSG("talpolls.mcv");
  SCRINIT();
  LOADQNS();
  if (argc == 2 && SAMEAS(argv[1], "-R")) {
    GENRPT();
  } else {
    for (;;) {
      int choice = MAINMENU();
      if (choice == -27) break;
      if (choice == 0) {
        GENRPT();
        break;
      }
      if (choice == 1) PICKQN();
    }
  }
  FINISH();
  platform::dos_exit(0);
}
