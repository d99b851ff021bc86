// What the record-manager benchmarks share: one call through the program's
// hand-over, as talkwd makes it, and the layout of their file (a
// fixed record with one unique zstring key at its start).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/rmclient.h"

namespace bench {

inline int16_t rm_call(int op, void* data, uint16_t length, void* key, size_t key_size,
                       int key_number, uint8_t* pos) {
  int16_t status = 0;
  platform::RmParams b;
  b.data = data;
  b.data_length = length;
  b.position = pos;
  b.position_plus38 = pos + 38;
  b.operation = static_cast<uint16_t>(op);
  b.key = key;
  b.key_number = static_cast<int8_t>(key_number);
  b.status = &status;
  platform::rm_interrupt(b, key_size);
  return status;
}

// File part (record length, page size 1024, one key) and the key's segment.
inline void file_spec(uint8_t (&spec)[32], uint16_t record, uint16_t key) {
  auto put = [&spec](int at, uint16_t v) { std::memcpy(spec + at, &v, 2); };
  std::memset(spec, 0, sizeof spec);
  put(0, record);
  put(2, 1024);
  put(4, 1);
  put(16, 1);       // position
  put(18, key);     // length
  put(20, 0x0100);  // extended type, unique, not modifiable
  spec[26] = 11;    // zstring
}

using Call = int16_t (*)(int op, void* data, uint16_t length, void* key, size_t key_size, int key_number,
                         uint8_t* pos);

// Makes sure the manager is loaded and creates NAME with the layout above
// through `call`; false, told on standard error as PROGRAM's, where not.
inline bool create_file(const char* program, char* name, uint8_t* pos, uint16_t record, uint16_t key,
                        Call call = rm_call) {
  if (!platform::rm_present()) {
    std::fprintf(stderr, "%s: the record manager is not loaded\n", program);
    return false;
  }
  uint8_t spec[32];
  file_spec(spec, record, key);
  int16_t st = call(14, spec, sizeof spec, name, std::strlen(name) + 1, 0, pos);
  if (st) std::fprintf(stderr, "%s: create: status %d\n", program, st);
  return st == 0;
}

}  // namespace bench
