// GETCH: keys from the BIOS keyboard queue. Exports KBHIT, GETCH (extended
// keys in two steps: 0, then the scan code), GETCHC (one value per key: the
// character, or the scan code x 256), LASCAN (scan code of the last key read)
// and DSAIRP/ENAIRP, which have no interrupt flag to switch here. Reads and
// writes no files.
#include "platform/keyboard.h"
#include "screen/screen.h"

namespace {

uint8_t pending_scan = 0;
uint8_t scan_pending = 0;
uint8_t last_scan = 0;

}  // namespace

int KBHIT() { return scan_pending || platform::key_waiting() ? 1 : 0; }

int GETCH() {
  if (scan_pending) {
    scan_pending = 0;
    return pending_scan;
  }
  uint16_t key = platform::read_key();
  uint8_t character = static_cast<uint8_t>(key & 0xFF);
  last_scan = static_cast<uint8_t>(key >> 8);
  if (character == 0) {
    pending_scan = last_scan;
    scan_pending = 1;
  }
  return character;
}

int GETCHC() {
  uint16_t key = platform::read_key();
  uint8_t character = static_cast<uint8_t>(key & 0xFF);
  last_scan = static_cast<uint8_t>(key >> 8);
  return character != 0 ? character : last_scan * 256;
}

int LASCAN() { return last_scan; }

void DSAIRP() {}

void ENAIRP() {}
