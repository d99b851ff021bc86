// talplrpt: the poll report utility. Start-up (message buffer, talpolls.mcv,
// the screen and the questionnaire list), then either the report at once
// ("-R", in any case, as the only argument) or the main menu until the
// operator generates a report or leaves with Esc. Without a terminal, a
// menu that ends before any key was read is a wrong command line (status 2).
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "talplrpt/talplrpt.h"

int main(int argc, char** argv) {
  INIMSG(2048);
  QNMBK = OPNMSG("talpolls.mcv");
  SCRINIT();
  LOADQNS();
  RPTMEM();
  if (argc == 2 && SAMEAS(argv[1], "-R")) {
    GENRPT();
  } else {
    for (;;) {
      int choice = MAINMENU();
      // Without a terminal an input that ended before any key reads as Esc:
      // a cron line that meant -R ("/R", "--report") must not pass as done.
      if (choice == -27 && !platform::display_shown() && !platform::keys_taken()) {
        FINISH();
        platform::note_unattended(
            "talplrpt: no terminal: the menu ended at once; use -R for the report");
        platform::dos_exit(2);
      }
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
