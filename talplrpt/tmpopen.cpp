// TMPOPEN and TMPDONE replace a file of the current directory without ever
// leaving it half written: the new contents go to a fresh, exclusively
// created temporary file beside it (DOS text mode, or byte for byte for a
// writer that puts its own CR LF), which is renamed over the old file only
// after every write and the close succeeded; the old file's mode stays, a
// symlink stays a symlink, a read-only file is kept. Used for TALPLRPT.TXT
// and TALPLRPT.SPC.
#include <cstdio>

#include "platform/dos.h"
#include "talplrpt/talplrpt.h"

FILE* TMPOPEN(const char* name, platform::DosReplace& replace, bool binary) {
  return platform::dos_replace_open(name, binary, replace);
}

int TMPDONE(FILE* file, platform::DosReplace& replace) {
  return platform::dos_replace_done(file, replace) ? 1 : 0;
}
