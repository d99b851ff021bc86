// bench_gfx: how fast palette work reaches the screen.
//   present    one frame: the visible page through the palette into the window
//              (the baseline, measured here)
//   wait       setpalette, then a wait (delay): the frame is presented at once
//   poll       setpalette right after a frame, then key polls only: a poll
//              presents once no frame has come for 100 ms (the show's own
//              waits present every frame; polls between them must not cost
//              the show's times a frame each)
//   fade       EGAFADE(0) then EGAFADE(1): 12 changing steps of 16 writes
//   flip       EGAFLIP(4, 5) and the wait that shows it
//   typing     a 60-character slide line typed with its clicks, per clicked
//              character, in the window as opened and in a 2560 x 1920 window,
//              against the show's own 50 ms a character
// Prints microseconds (median of the runs) and ratios to the present baseline
// and to a 60 Hz frame. Uses a real display when DISPLAY is set, otherwise
// SDL2's dummy driver.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <SDL.h>

#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

namespace {

using Clock = std::chrono::steady_clock;

double median_us(int runs, const std::function<void()>& before, const std::function<void()>& timed) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    before();
    const Clock::time_point start = Clock::now();
    timed();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void fill_pages() {
  std::vector<uint8_t> row(6 + 4 * 80, 0);
  row[0] = 0x7F;
  row[1] = 0x02;
  for (int y = 0; y < 350; ++y) {
    std::fill(row.begin() + 4, row.end(), 0);
    for (int x = 0; x < 640; ++x) {
      const int colour = (x / 40 + y / 25) % 16;
      for (int plane = 0; plane < 4; ++plane)
        if (colour >> plane & 1) row[4 + (3 - plane) * 80 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    for (int page = 0; page < 2; ++page) {
      setactivepage(page);
      putimage(0, y, row.data(), COPY_PUT);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 200;
  if (!std::getenv("DISPLAY")) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!ISEVGA()) {
    std::fprintf(stderr, "bench_gfx: no display\n");
    return 1;
  }
  EGAINIT();
  std::memcpy(EGAORG, EGAP2B, sizeof EGAORG);
  EGAPAGR = 0;
  EGAPAGW = 1;
  fill_pages();
  EGAFADE(5);
  delay(0);

  int value = 0;
  auto frames = [] { return platform::gfx_counters().frames; };
  auto change = [&value] { setpalette(7, (value ^= 0x3F)); };

  const double present = median_us(runs, change, [] { delay(0); });
  const double wait = median_us(runs, [] { delay(0); }, [&] {
    change();
    delay(0);
  });
  const double poll = median_us(runs / 4 + 1, [&] {
    change();
    delay(0);  // a frame has just been presented
  }, [&] {
    const uint64_t before = frames();
    change();
    while (frames() == before) KBHIT();
  });
  const double fade = median_us(runs, [] { EGAFADE(5); }, [] {
    EGAFADE(0);
    EGAFADE(1);
  });
  const double fade_shown = median_us(runs, [] { EGAFADE(5); }, [] {
    EGAFADE(0);
    EGAFADE(1);
    delay(0);
  });
  const double flip = median_us(runs, [] {}, [] {
    EGAFLIP(4, 5);
    delay(0);
  });
  // Typing: a line over the visible page, each character presented as it
  // comes, at two window sizes (the window is the program's only one).
  const auto* line = reinterpret_cast<const unsigned char*>(
      "\x80" "Every line runs a session of its own: mail, forums, files, ok");
  int clicked = 0;
  for (const unsigned char* p = line + 1; *p; ++p) clicked += *p != ' ';
  auto typing_ms = [&] {
    setactivepage(EGAPAGR);
    const Clock::time_point start = Clock::now();
    IMGTEXT(15, 100, line);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / clicked;
  };
  settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
  const double typing_small = typing_ms();
  if (SDL_Window* window = SDL_GetWindowFromID(1)) SDL_SetWindowSize(window, 2560, 1920);
  delay(50);
  const double typing_large = typing_ms();
  IMGCLOSE();

  const double frame = 1e6 / 60;
  std::printf("display: %s, %d runs, medians\n", std::getenv("DISPLAY") ? "X11 window" : "dummy", runs);
  std::printf("present baseline (one frame)  %9.1f us\n", present);
  std::printf("setpalette -> frame (wait)   %9.1f us  = %5.2f x present, %5.3f frames\n", wait,
              wait / present, wait / frame);
  std::printf("setpalette -> frame (polls)  %9.1f us  = %5.2f x present, %5.3f frames\n", poll,
              poll / present, poll / frame);
  std::printf("full fade out and in         %9.1f us  = %5.2f x present, %5.3f frames\n", fade,
              fade / present, fade / frame);
  std::printf("fade out and in, shown       %9.1f us  = %5.2f x present, %5.3f frames\n", fade_shown,
              fade_shown / present, fade_shown / frame);
  std::printf("flip and show                %9.1f us  = %5.2f x present, %5.3f frames\n", flip,
              flip / present, flip / frame);
  std::printf("typing, window as opened     %9.2f ms a character = %5.3f x the show's 50 ms\n",
              typing_small, typing_small / 50);
  std::printf("typing, 2560 x 1920 window   %9.2f ms a character = %5.3f x the show's 50 ms\n",
              typing_large, typing_large / 50);
  return 0;
}
