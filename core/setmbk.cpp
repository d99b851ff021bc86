// SETMBK: the 10-entry stack of message blocks that selects the current one.
// Exports SETMBK (push), RSTMBK (pop) and the globals MBSTK and CURMBK.
// Reads and writes no files.
#include "core/core.h"

MSGBLK* MBSTK[10] = {};
MSGBLK* CURMBK = nullptr;

void SETMBK(MSGBLK* block) {
  // An eleventh push drops the oldest entry.
  for (int i = 9; i > 0; --i) MBSTK[i] = MBSTK[i - 1];
  MBSTK[0] = block;
  CURMBK = block;
  if (block != nullptr) block->last = -1;
}

void RSTMBK() {
  // Entry 9 keeps its value.
  for (int i = 0; i < 9; ++i) MBSTK[i] = MBSTK[i + 1];
  CURMBK = MBSTK[0];
}
