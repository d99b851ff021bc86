// ALCDUP: a new block holding a copy of a NUL-terminated text, terminator
// included. Reads and writes no files.
#include <cstring>

#include "core/core.h"

char* ALCDUP(const char* text) {
  // Block sizes are 16-bit: a text of 65,535 bytes or more cannot be held.
  const size_t length = std::strlen(text);
  if (length >= 0xFFFF) MEMCATA();
  const uint16_t size = static_cast<uint16_t>(length + 1);
  char* copy = static_cast<char*>(ALCMEM(size));
  std::memcpy(copy, text, size - 1);
  copy[size - 1] = '\0';
  return copy;
}
