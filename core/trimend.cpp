// TRIMEND and TRMLEN: trailing white space (space, tab, CR, LF, vertical tab,
// form feed) and Ctrl-Z, measured and cut off.
#include <cstring>

#include "core/core.h"

namespace {

bool trailing_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x1A;
}

}  // namespace

int TRMLEN(const char* text) {
  int length = static_cast<int>(std::strlen(text));
  while (length > 0 && trailing_blank(static_cast<unsigned char>(text[length - 1]))) --length;
  return length;
}

int TRIMEND(char* text) {
  int full = static_cast<int>(std::strlen(text));
  int kept = TRMLEN(text);
  text[kept] = '\0';
  return full - kept;
}
