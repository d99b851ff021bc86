// SKIPSP: the text past its leading blanks (the space character only).
#include "core/core.h"

char* SKIPSP(char* text) {
  while (*text == ' ') ++text;
  return text;
}

const char* SKIPSP(const char* text) {
  while (*text == ' ') ++text;
  return text;
}
