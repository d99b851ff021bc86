// The one way out of a program: dos_exit puts the display back (the terminal
// leaves its full screen and keeps the rows the program left; without a
// terminal they go to standard output), flushes every stream and ends the
// process with the exit code.
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/presenter.h"

namespace platform {

void dos_exit(int code) {
  finish_display();
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace platform
