// The hand-over to the resident record manager (interrupt 7Bh): the caller's
// parameter block, laid out as the PC had it but with full pointers, is
// marshalled with its buffers and position block to the `btrieve` program and
// the answer written back (status, data, data length, key buffer, position
// block), never more bytes than each buffer holds.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct RmParams {
  void* data = nullptr;             // data buffer, or null
  uint16_t data_length = 0;         // in: buffer length; out: length returned
  uint8_t* position_plus38 = nullptr;  // position block + 38
  uint8_t* position = nullptr;      // 128-byte position block
  uint16_t operation = 0;
  void* key = nullptr;              // key buffer, or null
  uint8_t key_length = 255;         // always 255
  int8_t key_number = 0;            // key number, open mode or create mode
  int16_t* status = nullptr;
  uint16_t interface_id = 0x6176;   // "va"
};

// True when the record manager answers (what vector 7Bh's offset 0033h tells).
// The connection is made once and kept, so asking again is cheap.
bool rm_present();

// Interrupt 7Bh. `key_buffer_size` is the real size of the key buffer (the
// block's length field always says 255). Writes the status into *status:
// 20 when the record manager cannot be reached. For one thread of a program.
void rm_interrupt(RmParams& block, size_t key_buffer_size);

}  // namespace platform
