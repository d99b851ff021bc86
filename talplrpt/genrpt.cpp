// GENRPT, the report run: the "Reading Data" window, the templates of
// TALPLRPT.SPC and the answers of talprsps.txt into the tally store, the
// "Generating Report" window and TALPLRPT.TXT. READWIN, SHOWPROG and GENWIN
// are its windows and the readers' progress line.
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
