// rmhold: a test-only program that opens a record-manager file in
// accelerated mode, inserts COUNT keyword records (39 bytes, unique key
// "KWnnnnnn"), says "inserted COUNT" on standard output and then keeps the
// file open, without closing it, until its standard input ends. So a test can
// stop the manager while acknowledged writes are still only in its batch.
//   rmhold FILE COUNT      exit 0, or 1 with the failing status on stderr
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/rmclient.h"

namespace {

constexpr uint16_t kOpen = 0, kInsert = 2;
constexpr uint16_t kRecord = 39;
uint8_t position[128];

int16_t call(uint16_t operation, void* data, uint16_t length, void* key, size_t key_size, int8_t key_number) {
  int16_t status = 0;
  platform::RmParams block;
  block.data = data;
  block.data_length = length;
  block.position = position;
  block.position_plus38 = position + 38;
  block.operation = operation;
  block.key = key;
  block.key_number = key_number;
  block.status = &status;
  platform::rm_interrupt(block, key_size);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rmhold FILE COUNT\n");
    return 2;
  }
  char name[256];
  std::snprintf(name, sizeof name, "%s", argv[1]);
  const long count = std::atol(argv[2]);
  if (int16_t st = call(kOpen, nullptr, 0, name, std::strlen(name) + 1, -1)) {
    std::fprintf(stderr, "rmhold: open %s: status %d\n", name, st);
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    uint8_t record[kRecord] = {};
    std::snprintf(reinterpret_cast<char*>(record), 17, "KW%06d", static_cast<int>(i % 1000000));
    std::memcpy(record + 17, "LIB", 3);
    std::memcpy(record + 26, "FILE.ZIP", 8);
    uint8_t key[64] = {};
    if (int16_t st = call(kInsert, record, kRecord, key, sizeof key, 0)) {
      std::fprintf(stderr, "rmhold: insert %ld: status %d\n", i + 1, st);
      return 1;
    }
  }
  std::printf("inserted %ld\n", count);
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
