// talkwd: the file library's keyword database rebuild. With no argument it
// prints its help; `talkwd regen` (any case) rebuilds TALKEYWD.DAT from
// TALFILES.DAT; any other argument list ends at once, touching nothing.
// Exit codes: 0, 1 when TALKEYWD.DAT is not empty, 90 after a fatal error.
#include "core/core.h"
#include "platform/dos.h"
#include "screen/screen.h"
#include "talkwd/talkwd.h"

namespace {

const char kHelp[] =
    "\n"
    "Talvenor File Library Keyword Database Recovery Program\n"
    "\n"
    "TALKWD            Display this help message\n"
    "TALKWD REGEN      Regenerate the TALKEYWD.DAT database from TALFILES.DAT\n"
    "                  (expects BTREIVE to be loaded and TALKEYWD.DAT to be empty)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    PRINTF("%s", kHelp);
    platform::dos_exit(0);
  }
  if (argc == 2 && SAMEAS(argv[1], "REGEN")) REGENRUN();
  platform::dos_exit(0);
}
