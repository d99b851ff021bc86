// PATMATCH: does a template pattern match a whole answer? "*" matches any
// run of characters (also none), "@" exactly one character, every other
// character itself with the letters A to Z folded to lower case. Each "*"
// first takes the shortest run; on a later mismatch only the most recent "*"
// takes one more character, which finds a match whenever there is one.
// pattern_kind sorts patterns by the same rules for the store's index.
#include <cstring>

#include "talplrpt/tally.h"
#include "talplrpt/talplrpt.h"

using tally::fold;
using tally::kAnyOne;
using tally::kAnyRun;

int PATMATCH(const char* answer, const char* pattern) {
  const auto* a = reinterpret_cast<const unsigned char*>(answer);
  const auto* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* star = nullptr;  // pattern just after the most recent "*"
  const unsigned char* taken = nullptr; // answer where that "*"'s run ends
  while (*a != '\0') {
    if (*p == kAnyRun) {
      while (*p == kAnyRun) ++p;
      if (*p == '\0') return 1;
      star = p;
      taken = a;
    } else if (*p != '\0' && (*p == kAnyOne || fold(*p) == fold(*a))) {
      ++p;
      ++a;
    } else if (star != nullptr) {
      p = star;
      a = ++taken;
    } else {
      return 0;
    }
  }
  while (*p == kAnyRun) ++p;
  return *p == '\0';
}

namespace tally {

PatternKind pattern_kind(const char* pattern) {
  if (std::strchr(pattern, kAnyRun) != nullptr) return PatternKind::kFree;
  if (std::strchr(pattern, kAnyOne) != nullptr) return PatternKind::kFixed;
  return PatternKind::kExact;
}

}  // namespace tally
