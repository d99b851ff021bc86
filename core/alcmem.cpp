// ALCMEM: a new block from the run-time heap, never a null pointer. A request
// the heap cannot meet (zero bytes included: the heap supplies nothing for
// them) ends the program through the out-of-memory report, MEMCATA.
// Exports ALCMEM and the test seam ALCBUDGET. Reads and writes no files.
#include <cstdlib>

#include "core/core.h"

int32_t ALCBUDGET = -1;

void* ALCMEM(uint16_t size) {
  if (size == 0) MEMCATA();
  if (ALCBUDGET >= 0) {
    if (size > ALCBUDGET) MEMCATA();
    ALCBUDGET -= size;
  }
  void* block = std::malloc(size);
  if (block == nullptr) MEMCATA();
  return block;
}
