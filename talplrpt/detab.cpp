// DETAB expands the tabs of a line read from a text file, in place, to the
// next multiple of 8 columns; the line lives in a buffer of 255 bytes, so a
// tab whose blanks would make it 255 characters or longer stays a tab. Used
// by the readers of TALPLRPT.SPC and talprsps.txt.
#include <cstring>

#include "talplrpt/talplrpt.h"

void DETAB(char* line) {
  char* tab = std::strchr(line, '\t');
  if (tab == nullptr) return;
  int length = static_cast<int>(std::strlen(line));
  char out[255];
  int n = static_cast<int>(tab - line);
  std::memcpy(out, line, n);
  for (int i = n; i < length; ++i) {
    char c = line[i];
    int blanks = 8 - n % 8;
    // The line grows by blanks - 1 characters.
    if (c == '\t' && length + (n - i) + blanks <= 255) {
      for (int b = 0; b < blanks; ++b) out[n++] = ' ';
    } else {
      out[n++] = c;
    }
  }
  out[n] = '\0';
  std::memcpy(line, out, n + 1);
}
