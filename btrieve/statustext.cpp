// status_text: the record manager's statuses in words, for butil's messages.
#include "btrieve/butil.h"

namespace btrieve {

// Maps a status number to a fixed English phrase by one switch; each phrase is a string literal,
// so the pointer stays good until the process ends and must not be freed.
const char* status_text(int status) {
  switch (status) {
    case 0: return "no error";
    case 1: return "invalid operation";
    // Not only a disk fault: a store also stops a call's statements with status 2 when the call's
    // deadline passes.
    case 2: return "I/O error";
    case 3: return "file not open";
    case 4: return "key value not found";
    case 5: return "duplicate key value";
    case 6: return "invalid key number";
    case 7: return "different key number";
    case 8: return "invalid positioning";
    case 9: return "end of file";
    case 10: return "modifiable key value error";
    case 11: return "invalid file name";
    case 12: return "file not found";
    case 20: return "record manager inactive";
    case 21: return "key buffer too short";
    case 22: return "data buffer length";
    case 24: return "page size error";
    case 25: return "create I/O error";
    case 26: return "number of keys";
    case 27: return "invalid key position";
    case 28: return "invalid record length";
    case 29: return "invalid key length";
    case 30: return "not a record manager file";
    case 37: return "transaction active";
    case 39: return "no transaction active";
    case 43: return "invalid record address";
    case 46: return "access to file denied";
    case 59: return "file already exists";
    case 78: return "deadlock";
    case 81: return "lock error";
    case 84: return "record in use";
    case 85: return "file in use";
    case 88: return "incompatible mode";
    // Numbers in the gaps, such as 13 or 38, and negative ones land here, so the result is never
    // null; the phrase omits the number.
    default: return "unexpected status";
  }
}

}  // namespace btrieve
