// ALCRSZ: grows a block: a new one from ALCMEM, the old contents copied into
// it, the old one released. Reads and writes no files.
#include <cstdlib>
#include <cstring>

#include "core/core.h"

void* ALCRSZ(void* block, uint16_t old_size, uint16_t new_size) {
  void* grown = ALCMEM(new_size);
  // Callers only grow blocks; a smaller new size still copies only what fits.
  std::memcpy(grown, block, old_size < new_size ? old_size : new_size);
  std::free(block);
  return grown;
}
