// RMSTEP, RMSTEPPOS, RMPOSITION, RMGETPOS and RMTRYPOS: the reads of the
// current record-manager file in physical order and by physical position.
#include <cstring>

#include "talkwd/talkwd.h"

namespace {

uint16_t record_length() { return RMCUR ? static_cast<uint16_t>(RMCUR->record_length) : 0; }
void* data_or_record(void* data) { return data ? data : (RMCUR ? RMCUR->record : nullptr); }

// The position travels in the first four bytes of the data buffer, low byte first (0x00012345 goes
// out as 45 23 01 00), and the record read comes back over it. The buffer must hold record_length
// bytes.
int get_direct(void* data, int32_t position, int key_number) {
  void* buffer = data_or_record(data);
  if (buffer != nullptr) {
    uint32_t value = static_cast<uint32_t>(position);
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(buffer, bytes, 4);
  }
  // Set before the call, so even a failed read changes the key that RMQUERYNP and negative key
  // numbers use next.
  if (RMCUR != nullptr) RMCUR->last_key = static_cast<int16_t>(key_number);
  return RMCALL(kRmGetDirect, buffer, RMCUR ? RMCUR->key : nullptr, key_number,
                record_length());
}

}  // namespace

int32_t RMPOSITION() {
  uint8_t position[4] = {};
  if (RMCALL(kRmGetPosition, position, nullptr, 0, sizeof position) != 0) RMFAIL("ABSOLUTE");
  return static_cast<int32_t>(static_cast<uint32_t>(position[0]) |
                              (static_cast<uint32_t>(position[1]) << 8) |
                              (static_cast<uint32_t>(position[2]) << 16) |
                              (static_cast<uint32_t>(position[3]) << 24));
}

void RMGETPOS(void* data, int32_t position, int key_number) {
  if (get_direct(data, position, key_number) != 0) RMFAIL("GET-ABSOLUTE");
}

// Any failing status gives 0, not just a missing record; RMSTATUS keeps the reason.
int RMTRYPOS(void* data, int32_t position, int key_number) {
  return get_direct(data, position, key_number) == 0 ? 1 : 0;
}

// Here the end of the file is fatal, unlike in RMSTEP.
void RMSTEPPOS(void* data) {
  if (RMCALL(kRmStepNext, data_or_record(data), nullptr, 0, record_length()) != 0)
    RMFAIL("STEP-ABSOLUTE");
}

// Steps the current file, so a loop that selects another must reselect this one first, as
// index_record does.
int RMSTEP(void* data, int code) {
  int status = RMCALL(code, data_or_record(data), nullptr, 0, record_length());
  if (status == kRmEndOfFile) return 0;
  if (status != 0) RMFAIL("STEP");
  return 1;
}
