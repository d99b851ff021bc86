// ticker: a test-only program that, for WARM + MS milliseconds, keeps
// changing five rows of the text display in every cell (some 450 bytes a
// frame, about what a regeneration's progress window sends), asking for a
// lazy frame after each change, as the output engine does after every PRINTF.
// Each change also puts one of ten marks at the top left, every character of
// one unlike those of any other, so that a frame that changed the mark sends
// all of it and the frames a terminal got can be counted in what it was
// sent: "<AAAA>" to "<JJJJ>" for the first WARM milliseconds, "<0000>" to
// "<9999>" for the last MS. Then it ends.
//   ticker WARM MS
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/video.h"

namespace {
long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1'000'000;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ticker WARM MS\n");
    return 2;
  }
  const long long counted = now_ms() + std::atol(argv[1]);
  const long long end = counted + std::atol(argv[2]);
  platform::video_mode();
  uint8_t* memory = platform::text_memory(platform::kColourSegment);
  for (long n = 0; now_ms() < end; ++n) {
    const char digit = static_cast<char>((now_ms() < counted ? 'A' : '0') + n % 10);
    const char mark[] = {'<', digit, digit, digit, digit, '>'};
    for (int i = 0; i < 6; ++i) {
      memory[i * 2] = static_cast<uint8_t>(mark[i]);
      memory[i * 2 + 1] = 0x07;
    }
    for (int row = 2; row < 7; ++row)
      for (int c = 0; c < platform::kTextColumns; ++c)
        memory[(row * platform::kTextColumns + c) * 2] = static_cast<uint8_t>('!' + (n + row + c) % 90);
    platform::present_lazily();
  }
  platform::dos_exit(0);
}
