// PADCPY: a copy into a fixed-size field that always ends with a terminator and
// fills the rest of the field with NUL bytes, so every byte of it is written.
#include "core/core.h"

void PADCPY(char* target, const char* source, int size) {
  if (size <= 0) return;
  int i = 0;
  for (; i < size - 1 && source[i] != '\0'; ++i) target[i] = source[i];
  for (; i < size; ++i) target[i] = '\0';
}
