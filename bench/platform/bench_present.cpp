// bench_present MODE LINES RESULT: writes LINES lines of 80 characters into
// the colour text memory, scrolling it up one row per line as the screen
// engine does, and after each line asks the presenter to draw: "lazy" with
// present_lazily (what the engine does after every PRINTF), "eager" with
// present (a drawing on every change). Writes the elapsed seconds to RESULT,
// since standard output belongs to the display.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/video.h"

namespace {

double seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "lazy") && std::strcmp(argv[1], "eager"))) {
    std::fprintf(stderr, "usage: bench_present lazy|eager LINES RESULT\n");
    return 2;
  }
  const bool lazy = std::strcmp(argv[1], "lazy") == 0;
  const long lines = std::atol(argv[2]);
  uint8_t* memory = platform::text_memory(platform::kColourSegment);
  const int row_bytes = platform::kTextColumns * 2;
  const double start = seconds();
  for (long n = 0; n < lines; ++n) {
    std::memmove(memory, memory + row_bytes, platform::kTextBytes - row_bytes);
    uint8_t* last = memory + platform::kTextBytes - row_bytes;
    for (int c = 0; c < platform::kTextColumns; ++c) {
      last[c * 2] = static_cast<uint8_t>(' ' + (n + c) % 95);
      last[c * 2 + 1] = static_cast<uint8_t>(1 + (n + c) % 15);
    }
    platform::set_cursor_position(0, 24);
    if (lazy) platform::present_lazily();
    else platform::present();
  }
  const double elapsed = seconds() - start;
  if (FILE* out = std::fopen(argv[3], "w")) {
    std::fprintf(out, "%.6f\n", elapsed);
    std::fclose(out);
  }
  std::memset(memory, 0, platform::kTextBytes);  // leave no rows behind
  platform::dos_exit(0);
}
