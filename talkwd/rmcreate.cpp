// RMCREATE, RMCOUNT and RMSTAT: creating a record-manager file from a file
// specification (16 bytes) and its key segment specifications (16 bytes
// each), counting the records of the current file, and reading its stat
// reply into the record buffer.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "talkwd/talkwd.h"

namespace {

RMFILE* create_block = nullptr;
uint8_t* count_buffer = nullptr;
uint8_t count_key[kRmScratchKey];

}  // namespace

void RMCREATE(const char* name, const void* specification, int length, int mode) {
  if (create_block == nullptr) create_block = static_cast<RMFILE*>(ALCMEM(sizeof(RMFILE)));
  new (create_block) RMFILE;
  // Writable copies of the name and the specification go to the record
  // manager, which may write its buffers back.
  create_block->key = reinterpret_cast<uint8_t*>(ALCDUP(name));
  create_block->key_size = static_cast<uint16_t>(std::strlen(name) + 1);
  uint16_t size = static_cast<uint16_t>(length);
  create_block->record = static_cast<uint8_t*>(ALCMEM(size ? size : 1));
  if (size) std::memcpy(create_block->record, specification, size);
  create_block->record_length = static_cast<int16_t>(length);
  RMSELECT(create_block);
  if (RMCALL(kRmCreate, create_block->record, create_block->key, mode, size) != 0) {
    create_block->name = const_cast<char*>(name);
    RMFAIL("CREATE");
  }
  std::free(create_block->key);
  std::free(create_block->record);
  create_block->key = nullptr;
  create_block->record = nullptr;
  create_block->key_size = 0;
}

int32_t RMCOUNT() {
  if (count_buffer == nullptr) count_buffer = static_cast<uint8_t*>(ALCMEM(kRmStatBuffer));
  if (RMCALL(kRmStat, count_buffer, count_key, 0, kRmStatBuffer, sizeof count_key) != 0)
    RMFAIL("STAT");
  return static_cast<int32_t>(static_cast<uint32_t>(count_buffer[6]) |
                              (static_cast<uint32_t>(count_buffer[7]) << 8) |
                              (static_cast<uint32_t>(count_buffer[8]) << 16) |
                              (static_cast<uint32_t>(count_buffer[9]) << 24));
}

void RMSTAT(int length) {
  if (RMCALL(kRmStat, RMCUR ? RMCUR->record : nullptr, RMCUR ? RMCUR->key : nullptr, 0,
             static_cast<uint16_t>(length)) != 0)
    RMFAIL("STAT");
}
