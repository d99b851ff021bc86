// RMCALL, the one road into the resident record manager, with the layer's
// state (RMCUR, RMSTACK, RMSTATUS, RMLASTLEN, the presence-test flags) and the
// fatal report RMFAIL. Reads and writes nothing on disk itself.
//
// The parameter block handed over (interrupt 7Bh on the PC, `platform::
// rm_interrupt` here), 28 bytes as the record manager reads it:
//   0  data buffer address         4  data buffer length (written back)
//   6  position block + 38        10  position block (128 bytes a file)
//  14  operation code             16  key buffer address
//  20  key buffer length, 255     21  key number (signed; open/create mode)
//  22  status word address        26  interface id 6176h ("va")
// Statuses given back to callers: 0 success, 4 key not found, 5 duplicate
// key value, 9 end of file; 22 (record longer than the buffer) becomes a cut
// record whose last byte is 0 and status 0.
#include <cstring>

#include "core/core.h"
#include "platform/dos.h"
#include "platform/rmclient.h"
#include "talkwd/talkwd.h"

RMFILE* RMCUR = nullptr;
RMFILE* RMSTACK[kRmStackSize] = {};
int16_t RMSTATUS = 0;
uint16_t RMLASTLEN = 0;

namespace {

bool presence_tested = false;
bool absence_reported = false;

// Insert and update send a record, create a specification; a 22 there means
// nothing was stored or made, so it must not pass as a success.
bool sends_record(int code) {
  int base = code % 100;
  return base == kRmInsert || base == kRmUpdate || base == kRmCreate;
}

}  // namespace

int RMCALL(int code, void* data, void* key, int key_number, uint16_t length,
           size_t key_size) {
  while (!presence_tested) {
    if (platform::get_vector(0x7B).offset != 0x0033) {
      if (absence_reported) return 0;
      absence_reported = true;
      CATASTRO("Run BTRIEVE /P:2048 first, before running this program!");
    }
    presence_tested = true;
  }
  if (RMCUR == nullptr) {  // a caller bug; answer as the manager would
    RMSTATUS = 3;
    return RMSTATUS;
  }
  if (key_size == kRmKeyAuto) {
    if (key == nullptr)
      key_size = 0;
    else if (key == RMCUR->key)
      key_size = RMCUR->key_size;
    else
      key_size = std::strlen(static_cast<const char*>(key)) + 1;
  }
  platform::RmParams block;
  block.data = data;
  block.data_length = length;
  block.position_plus38 = RMCUR->position + 38;
  block.position = RMCUR->position;
  block.operation = static_cast<uint16_t>(code);
  block.key = key;
  block.key_length = 255;
  block.key_number = static_cast<int8_t>(key_number & 0xFF);
  block.status = &RMSTATUS;
  block.interface_id = 0x6176;
  RMSTATUS = 0;
  platform::rm_interrupt(block, key_size);
  if (RMSTATUS == kRmShortBuffer && !sends_record(code)) {
    // The forced zero goes at the record length's last byte, but never past
    // the buffer that was actually sent (a 4-byte position, a stat buffer).
    if (data != nullptr && length > 0) {
      uint16_t last = static_cast<uint16_t>(RMCUR->record_length);
      if (last == 0 || last > length) last = length;
      static_cast<uint8_t*>(data)[last - 1] = 0;
    }
    RMSTATUS = 0;
  }
  RMLASTLEN = block.data_length;
  return RMSTATUS;
}

void RMFAIL(const char* name) {
  char text[40];
  std::snprintf(text, sizeof text, "%s ERROR %d", name, RMSTATUS);
  const char* file = (RMCUR != nullptr && RMCUR->name != nullptr) ? RMCUR->name : "";
  CATASTRO("BTRIEVE %s ON FILE \"%s\"", text, file);
}

uint16_t RMDATALEN() { return RMLASTLEN; }
