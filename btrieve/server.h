// The resident manager's outer part: serve (server.cpp) runs it on its
// socket until it is stopped; log_line (log.cpp) tells the operator what it
// does: on standard error when it runs in the foreground, to syslog
// (facility daemon, ident "btrieve") when it runs in the background.
#pragma once
#include <string>

namespace btrieve {

struct ServeOptions {
  int ready_fd = -1;      // gets "1" once the socket listens, or "E<why>" / "A" (already loaded)
  std::string page_size;  // as given at load, for the log
};

// Runs the manager until stop; returns an exit code (3: one is already loaded).
int serve(const ServeOptions& options);

// Where log lines go: standard error (the default) or syslog.
void log_to_syslog();
enum class LogLevel { kInfo, kWarning, kError };
void log_line(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace btrieve
