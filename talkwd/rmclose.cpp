// RMCLOSE: closes a record-manager file and frees its control block, name
// and buffers. A failing close is fatal and frees nothing.
#include <cstdlib>

#include "core/core.h"
#include "talkwd/talkwd.h"

void RMCLOSE(RMFILE* handle) {
  RMCUR = handle;
  if (handle == nullptr || handle->name == nullptr) return;
  if (RMCALL(kRmClose, nullptr, nullptr, 0, 0) != 0)
    CATASTRO("BTRIEVE CLOSE ERROR %d ON FILE \"%s\"", RMSTATUS, handle->name);
  std::free(handle->key);
  std::free(handle->record);
  std::free(handle->name);
  handle->name = nullptr;
  handle->~RMFILE();
  std::free(handle);
}
