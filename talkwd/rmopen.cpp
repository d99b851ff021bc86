// RMOPEN: opens a record-manager file and gives its new control block
// (RMFILE) with a copy of the name, a record buffer of the caller's record
// length and a key buffer sized to the file's longest key, learned once from
// the stat reply (RMKEYSIZES). RMOPENMODE sets the open mode of later opens
// (0 normal, -1 accelerated, -2 read-only, -4 exclusive).
//
// Stat reply read here: bytes 4-5 the number of keys, then from byte 16 one
// 16-byte specification per key segment: bytes 2-3 its length, bytes 4-5 its
// flags, where 10h says that another segment of the same key follows.
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "talkwd/talkwd.h"

namespace {

int16_t open_mode = 0;
uint8_t stat_key[kRmScratchKey];

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void RMOPENMODE(int mode) { open_mode = static_cast<int16_t>(mode); }

void RMKEYSIZES() {
  auto* reply = static_cast<uint8_t*>(ALCMEM(kRmStatBuffer));
  if (RMCALL(kRmStat, reply, stat_key, 0, kRmStatBuffer, sizeof stat_key) != 0) {
    std::free(reply);
    RMFAIL("STAT");
  }
  // Only the segments the reply really holds are read, and at most the 24
  // keys the control block has room for are recorded.
  uint16_t got = RMLASTLEN < kRmStatBuffer ? RMLASTLEN : kRmStatBuffer;
  int keys = got >= 6 ? word_at(reply + 4) : 0;
  int longest = 0;
  int segment = 0;
  int segments = got > 16 ? (got - 16) / 16 : 0;
  for (int k = 0; k < keys && segment < segments; ++k) {
    const uint8_t* segment_info = reply + 16 + 16 * segment;
    int sum = word_at(segment_info + 2);
    while ((word_at(segment_info + 4) & 0x10) != 0 && segment + 1 < segments) {
      ++segment;
      segment_info = reply + 16 + 16 * segment;
      sum += word_at(segment_info + 2);
    }
    ++segment;
    if (sum > 0x7FFF) sum = 0x7FFF;
    if (k < kRmKeys) RMCUR->key_lengths[k] = static_cast<int16_t>(sum);
    if (sum > longest) longest = sum;
  }
  std::free(reply);
  RMCUR->key_size = static_cast<uint16_t>(longest + 1);
}

RMFILE* RMOPEN(const char* name, int record_length) {
  auto* file = new (ALCMEM(sizeof(RMFILE))) RMFILE;
  RMCUR = file;
  file->name = ALCDUP(name);
  file->record_length = static_cast<int16_t>(record_length);
  // Zeroed, so the bytes a caller leaves untouched never carry old heap
  // contents into a file.
  file->record = static_cast<uint8_t*>(ALCZER(static_cast<uint16_t>(record_length)));
  // The name copy is the key buffer: it holds the same text, and unlike the
  // caller's name it may be written back into.
  if (RMCALL(kRmOpen, nullptr, file->name, open_mode, static_cast<uint16_t>(record_length)) != 0)
    RMFAIL("OPEN");
  RMKEYSIZES();
  file->key = static_cast<uint8_t*>(ALCZER(file->key_size));
  RMSELECT(file);
  return file;
}
