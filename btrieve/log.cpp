// log_to_syslog / log_line: the manager's log. In the foreground each line
// goes to standard error as "btrieve: TEXT" (a supervisor or journald keeps
// it); in the background, where standard error is /dev/null, to syslog.
#include <syslog.h>

#include <cstdarg>
#include <cstdio>

#include "btrieve/server.h"

namespace btrieve {

namespace {
bool to_syslog = false;
}

void log_to_syslog() {
  openlog("btrieve", LOG_PID | LOG_NDELAY, LOG_DAEMON);
  to_syslog = true;
}

void log_line(LogLevel level, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (to_syslog) {
    int priority = level == LogLevel::kError ? LOG_ERR : level == LogLevel::kWarning ? LOG_WARNING : LOG_INFO;
    syslog(priority, "%s", text);
  } else {
    std::fprintf(stderr, "btrieve: %s\n", text);
    std::fflush(stderr);
  }
}

}  // namespace btrieve
