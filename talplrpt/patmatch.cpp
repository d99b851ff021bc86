// PATMATCH: does a template pattern match a whole answer? "*" matches any
// run of characters (also none), "@" exactly one character, every other
// character itself with the letters A to Z folded to lower case. Each "*"
// first takes the shortest run; on a later mismatch only the most recent "*"
// takes one more character, which finds a match whenever there is one.
#include "talplrpt/talplrpt.h"

namespace {
inline unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
}  // namespace

int PATMATCH(const char* answer, const char* pattern) {
  const auto* a = reinterpret_cast<const unsigned char*>(answer);
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* star = nullptr;  // pattern just after the most recent "*"
  const unsigned char* taken = nullptr; // answer where that "*"'s run ends
  while (*a != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return 1;
      star = p;
      taken = a;
    } else if (*p != '\0' && (*p == '@' || fold(*p) == fold(*a))) {
      ++p;
      ++a;
    } else if (star != nullptr) {
      p = star;
      a = ++taken;
    } else {
      return 0;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}
