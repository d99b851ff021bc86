// ALCZER: ALCMEM, then every byte of the block set to 0. Reads and writes no
// files.
#include <cstring>

#include "core/core.h"

void* ALCZER(uint16_t size) {
  void* block = ALCMEM(size);
  std::memset(block, 0, size);
  return block;
}
