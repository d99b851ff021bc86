// PADCPY: a copy into a fixed-size field that always ends with a terminator and
// fills the rest of the field with NUL bytes, so every byte of it is written.
#include <cstring>

#include "core/core.h"

void PADCPY(char* target, const char* source, int size) {
  if (size <= 0) return;
  size_t length = strnlen(source, static_cast<size_t>(size - 1));
  std::memcpy(target, source, length);
  std::memset(target + length, 0, static_cast<size_t>(size) - length);
}
