// print_line: lines for the operator on standard output. Writing into a pipe
// whose reader has gone would end the process with SIGPIPE part-way through
// its work; the signal is ignored from the first line on, so the write fails
// instead and the output stops there.
#include "platform/printline.h"

#include <signal.h>

#include <cstdio>

namespace platform {

bool print_line(const char* line, bool flush) {
  static bool broken = false;
  static const bool ignoring = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignoring;
  if (broken) return false;
  if (std::fputs(line, stdout) < 0 || std::fputc('\n', stdout) == EOF ||
      (flush && std::fflush(stdout) != 0)) {
    broken = true;
    std::clearerr(stdout);
    return false;
  }
  return true;
}

}  // namespace platform
