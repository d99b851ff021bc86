// SAMEAS and SAMETO: comparisons of texts that ignore the case of the letters
// A to Z (and only of those, as the PC's routines did).
#include "core/core.h"

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int SAMEAS(const char* a, const char* b) {
  while (*a != '\0' && fold(*a) == fold(*b)) {
    ++a;
    ++b;
  }
  return (*a == '\0' && *b == '\0') ? 1 : 0;
}

int SAMETO(const char* a, const char* b) {
  for (; *a != '\0'; ++a, ++b) {
    if (fold(*a) != fold(*b)) return 0;
  }
  return 1;
}
