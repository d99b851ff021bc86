// FINDFST and FINDNXT: the DOS find-first and find-next services, the find
// data (21 reserved bytes, attribute, time, date, size, name of 13) going into
// the caller's buffer of at least 43 bytes. Reads the current directory.
// The DOS disk transfer address these services write through is the buffer
// itself here, so nothing needs saving and restoring around the call.
#include "core/core.h"
#include "platform/dos.h"

int FINDFST(uint8_t* buffer, const char* name, int attributes) {
  return platform::find_first(buffer, name, attributes) ? 1 : 0;
}

int FINDNXT(uint8_t* buffer) { return platform::find_next(buffer) ? 1 : 0; }
