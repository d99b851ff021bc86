// TMPOPEN and TMPDONE replace a file of the current directory without ever
// leaving it half written: the new contents go to a temporary file beside it
// (DOS text mode, or byte for byte for a writer that puts its own CR LF),
// which is renamed over the old file only after every write
// and the close succeeded. Used for TALPLRPT.TXT and TALPLRPT.SPC.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "talplrpt/talplrpt.h"

FILE* TMPOPEN(const char* name, char* temp, bool binary) {
  // A file the operator made read-only stays as it is: opening it for
  // writing is refused, as it would be if it were rewritten in place.
  if (FILE* old = platform::dos_fopen(name, "rb")) {
    std::fclose(old);
    FILE* probe = platform::dos_fopen(name, "r+b");
    if (probe == nullptr) return nullptr;
    std::fclose(probe);
  }
  for (int n = 0; n < 1000; ++n) {
    std::snprintf(temp, TMPNAMSZ, "%s.~%03d", name, n);
    if (FILE* file = platform::dos_fopen(temp, binary ? "wbx" : "wx")) return file;
  }
  return nullptr;
}

int TMPDONE(FILE* file, const char* temp, const char* name) {
  bool good = std::ferror(file) == 0;
  if (std::fflush(file) != 0) good = false;
  if (std::fclose(file) != 0) good = false;
  if (good) {
    char target[TMPNAMSZ];
    std::snprintf(target, sizeof target, "%s", platform::dos_name(name));
    if (std::rename(temp, target) == 0) return 1;
  }
  std::remove(temp);
  return 0;
}
