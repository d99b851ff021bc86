// GENRPT, the report run: the "Reading Data" window, the templates of
// TALPLRPT.SPC and the answers of talprsps.txt into the tally store, the
// "Generating Report" window and TALPLRPT.TXT. READWIN, SHOWPROG and GENWIN
// are its windows and the readers' progress line; PROGLINE and PROGDONE give
// a reader of many lines that progress line at a small cost per line.
#include <cstring>

#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

void READWIN() {
  EXPLODETO(WINIMG, 54, 0, 76, 4, 28, 8);
  PROFF(0, 0);
  SSTATR(0x3F);
}

// The readers show a text for every line, and neighbouring lines differ
// mostly in the question number: characters that the screen already holds
// in the attribute in force are not printed again, so printing starts at the
// first cell that differs. The screen and the cursor end up exactly as after
// printing the whole text. Texts with control characters, which act when
// printed, are always printed whole. A text without "%" is its own format.
void SHOWPROG(const char* text) {
  size_t length = 0;
  bool printable = true, percent = false;
  for (; text[length] != '\0'; ++length) {
    printable &= static_cast<unsigned char>(text[length]) >= 0x20;
    percent |= text[length] == '%';
  }
  size_t same = 0;
  if (printable) {
    const uint8_t* cell = FRZSEG() + (10 * 80 + 38) * 2;
    while (same < length && cell[same * 2] == static_cast<uint8_t>(text[same]) &&
           cell[same * 2 + 1] == CURATR)
      ++same;
    UNFREZ();
  }
  LOCATE(38 + static_cast<int>(same), 10);
  if (same < length) {
    if (percent) PRINTF("%s", text + same);
    else PRINTF(text + same);
  }
}

namespace {

constexpr unsigned kProgEvery = 512;  // lines between two texts printed

// The text cells of the lines not yet printed, as printing them one after
// another would leave them: a shorter text leaves the tail of a longer one.
struct Held {
  char cells[12];
  size_t covered = 0;  // cells [0, covered) differ from the screen
  size_t last = 0;     // length of the latest text
  bool pending = false;
  unsigned lines = 0;
};
Held held;

inline uint64_t load64(const char* s) {
  uint64_t w;
  std::memcpy(&w, s, 8);
  return w;
}

// Some byte of the word is below 20h.
inline bool has_control(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  return ((w - ones * 0x20) & ~w & high) != 0;
}

}  // namespace

void PROGLINE(const char* line, size_t length) {
  size_t n = length < 11 ? length : 11;
  bool control;
  if (n >= 8) {
    control = has_control(load64(line)) || has_control(load64(line + n - 8));
  } else {
    control = false;
    for (size_t i = 0; i < n; ++i) control |= static_cast<unsigned char>(line[i]) < 0x20;
  }
  if (control) {
    PROGDONE();
    char text[12];
    std::memcpy(text, line, n);
    text[n] = '\0';
    SHOWPROG(text);
    return;
  }
  if (n >= 8) {  // two overlapping words
    std::memcpy(held.cells, line, 8);
    std::memcpy(held.cells + n - 8, line + n - 8, 8);
  } else {
    std::memcpy(held.cells, line, n);
  }
  if (n > held.covered) held.covered = n;
  held.last = n;
  held.pending = true;
  if (++held.lines % kProgEvery == 1) PROGDONE();
}

void PROGDONE() {
  if (!held.pending) return;
  held.cells[held.covered] = '\0';
  SHOWPROG(held.cells);
  if (held.last < held.covered) {
    held.cells[held.last] = '\0';
    SHOWPROG(held.cells);  // prints nothing: puts the cursor after the latest text
  }
  held.covered = 0;
  held.pending = false;
}

void GENWIN() {
  EXPLODETO(WINIMG, 31, 0, 53, 4, 28, 8);
  PROFF(0, 0);
}

void GENRPT() {
  READWIN();
  RDTMPL();
  RDRESP();
  GENWIN();
  WRTRPT();
}
