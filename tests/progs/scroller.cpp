// scroller: a test-only program that scrolls LINES coloured lines of 80
// characters through the text display as fast as it can, asking for a lazy
// frame after each (as the output engine does after every PRINTF), then
// marks the screen "End of lines", creates the file DONE and ends; with "key", it first waits for a key.
//   scroller LINES DONE [key]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: scroller LINES DONE [key]\n");
    return 2;
  }
  const long lines = std::atol(argv[1]);
  platform::video_mode();
  uint8_t* memory = platform::text_memory(platform::kColourSegment);
  const int row_bytes = platform::kTextColumns * 2;
  for (long n = 0; n < lines; ++n) {
    std::memmove(memory, memory + row_bytes, platform::kTextBytes - row_bytes);
    uint8_t* last = memory + platform::kTextBytes - row_bytes;
    for (int c = 0; c < platform::kTextColumns; ++c) {
      last[c * 2] = static_cast<uint8_t>('!' + (n + c) % 90);
      last[c * 2 + 1] = static_cast<uint8_t>(1 + (n + c) % 15);
    }
    platform::set_cursor_position(0, 24);
    platform::present_lazily();
  }
  const char* mark = " End of lines ";
  for (int i = 0; mark[i]; ++i) {
    memory[(12 * platform::kTextColumns + 33 + i) * 2] = static_cast<uint8_t>(mark[i]);
    memory[(12 * platform::kTextColumns + 33 + i) * 2 + 1] = 0x4F;
  }
  if (FILE* done = std::fopen(argv[2], "w")) std::fclose(done);
  if (argc == 4) platform::read_key();
  platform::dos_exit(0);
}
