// A line for the operator on standard output, for a program that reports
// beside its display (a run's findings under cron, its counts after the
// screen is put back).
#pragma once

namespace platform {

// Writes `line` and a new line to standard output, at once when `flush`
// (otherwise as the buffer fills, and at exit). A reader that has gone away
// (a closed pipe: `| head`, a pager left early) ends nothing: that line and
// every later one are dropped and the program goes on. False when the line
// was not written.
bool print_line(const char* line, bool flush = true);

}  // namespace platform
