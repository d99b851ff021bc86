// bench_printf MODE CALLS: CALLS formatted lines of the kind the programs
// print (names, counts, percentages, hexadecimal, padded and cut fields),
// written either by PRINTF into a scrolling window on a screen image ("printf")
// or by the C library's snprintf into a line buffer copied into the same image
// ("snprintf", the baseline). Prints the calls a second of CPU time.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/screen.h"

namespace {

double seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);  // CPU time: other loads on the machine count less
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

const char* const kNames[] = {"SYSOP", "JOHNDOE", "Q", "A LONGER NAME THAN FITS"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "printf") != 0 && std::strcmp(argv[1], "snprintf") != 0)) {
    std::fprintf(stderr, "usage: bench_printf printf|snprintf CALLS\n");
    return 2;
  }
  const bool engine = std::strcmp(argv[1], "printf") == 0;
  const long calls = std::atol(argv[2]);
  static uint8_t image[4000];
  SETWIN(image, 0, 0, 79, 24, 1);
  char line[128];
  unsigned sum = 0;
  const double start = seconds();
  for (long i = 0; i < calls; ++i) {
    const char* name = kNames[i & 3];
    const int count = static_cast<int>(i % 30000);
    const int percent = static_cast<int>(i % 101);
    if (engine) {
      PRINTF("%-8.8s %5d %3d%% %04X %s\n", name, count, percent, static_cast<unsigned>(i & 0xFFFF),
             "answers");
    } else {
      // The same text; %.8s stands in for the engine's cut, the copy for its cells.
      const int n = std::snprintf(line, sizeof line, "%-8.8s %5d %3d%% %04X %s\n", name, count,
                                  percent, static_cast<unsigned>(i & 0xFFFF), "answers");
      uint8_t* row = image + (i % 25) * 160;
      for (int k = 0; k < n && k < 80; ++k) row[2 * k] = static_cast<uint8_t>(line[k]);
    }
    sum += image[(i % 25) * 160];
  }
  const double elapsed = seconds() - start;
  std::printf("%.0f\n", calls / elapsed);
  return sum == 1 ? 1 : 0;  // keeps the work observable
}
