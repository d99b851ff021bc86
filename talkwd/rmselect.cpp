// RMSELECT and RMRESTORE: the current record-manager file (RMCUR) and the
// stack of the 10 files selected before it, newest first.
#include "talkwd/talkwd.h"

void RMSELECT(RMFILE* handle) {
  for (int i = kRmStackSize - 1; i > 0; --i) RMSTACK[i] = RMSTACK[i - 1];
  RMSTACK[0] = handle;
  RMCUR = handle;
}

void RMRESTORE() {
  // The last entry keeps its value, so it is then held twice.
  for (int i = 0; i < kRmStackSize - 1; ++i) RMSTACK[i] = RMSTACK[i + 1];
  RMCUR = RMSTACK[0];
}
