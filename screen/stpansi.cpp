// STPANSI removes ANSI colour and cursor sequences (ESC [ ... letter) from a
// text in place, so that a questionnaire name written for the host's callers
// can be shown and stored as plain text. PADSTR pads a text with blanks to a
// field length. Both export only their own names and touch no files.
#include <cstring>

#include "screen/screen.h"

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void STPANSI(char* text) {
  char* scan = text;
  while (*scan != '\0') {
    if (scan[0] != 27 || scan[1] != '[') {
      ++scan;
      continue;
    }
    // Pre: ESC [ at scan. Look for the final letter.
    char* end = scan + 2;
    while (*end != '\0' && !is_letter(*end) && *end != '[') ++end;
    if (*end == '\0') return;  // unfinished at the end of the text: it stays
    if (*end == '[') {         // a second "[" first: give this one up
      scan = end + 1;
      continue;
    }
    std::memmove(scan, end + 1, std::strlen(end + 1) + 1);
  }
}

void PADSTR(char* text, int size) {
  int length = static_cast<int>(std::strlen(text));
  while (length < size - 1) text[length++] = ' ';
  text[length] = '\0';
}
