// The record manager's own share of the keyword rebuild: the calls that
// `talkwd regen` makes (step through TALFILES.DAT, insert each approved
// record's keyword records into TALKEYWD.DAT opened accelerated, close),
// made straight into a btrieve::Engine in this process, so without the
// hand-over between program and manager and without the screen. The time
// between this and the rebuild is what the hand-over and the program cost.
// Flushes batches as the manager's main loop does.
//
// With "switch", every call is followed by a bare round trip to a partner
// process that does nothing (roundtrip.h): the engine's work as it runs when
// the processor changes hands with another process at every call, so with
// what the switch costs it in caches and translation buffers, but with no
// hand-over and no program. No two-process rebuild can be faster than that.
//
//   bench_talkwd_engine DIRECTORY [switch]
// DIRECTORY holds TALFILES.DAT (loaded) and an empty TALKEYWD.DAT; prints
// the keyword records stored, the seconds of wall time and of CPU time, and
// the calls made.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrieve/engine.h"
#include "roundtrip.h"
#include "talkwd/talkwd.h"

namespace {

using btrieve::Engine;
using btrieve::Reply;
using btrieve::Request;

Engine* g_engine = nullptr;
std::string g_directory;
Request g_req;
Reply g_rep;
long g_calls = 0;  // what the rebuild would send through the hand-over
bench::RoundTrip* g_partner = nullptr;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One call as the hand-over would deliver it: `sent` bytes of the data
// buffer go along, the reply is copied back into the buffers.
int call(int op, uint8_t* pos, void* data, uint16_t capacity, uint16_t sent, const void* key,
         uint16_t key_capacity, int key_number) {
  Request& r = g_req;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  r.data_null = data == nullptr;
  r.data_capacity = capacity;
  r.data.assign(data ? static_cast<const char*>(data) : "", data ? sent : 0);
  r.key_null = key == nullptr;
  r.key_capacity = key_capacity;
  r.key.assign(key ? static_cast<const char*>(key) : "", key ? key_capacity : 0);
  r.directory = btrieve::sends_directory(op) ? g_directory : std::string();
  std::memcpy(r.position, pos, btrieve::kPositionSize);
  g_engine->execute(1, r, g_rep);
  ++g_calls;
  if (g_partner) g_partner->trip();
  if (data && !g_rep.data.empty()) std::memcpy(data, g_rep.data.data(), g_rep.data.size());
  std::memcpy(pos, g_rep.position, btrieve::kPositionSize);
  return g_rep.status;
}

[[noreturn]] void fail(const char* what, int status) {
  std::fprintf(stderr, "bench_talkwd_engine: %s: status %d\n", what, status);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  bool switching = argc == 3 && std::strcmp(argv[2], "switch") == 0;
  if (argc != 2 && !switching) {
    std::fprintf(stderr, "usage: bench_talkwd_engine DIRECTORY [switch]\n");
    return 2;
  }
  g_directory = argv[1];
  bench::RoundTrip partner;
  if (switching) {
    if (!partner.start()) {
      std::perror("bench_talkwd_engine: the partner process");
      return 1;
    }
    g_partner = &partner;
  }
  auto start = std::chrono::steady_clock::now();
  double cpu_start = cpu_seconds();
  Engine engine;
  g_engine = &engine;

  uint8_t files_pos[128] = {}, keys_pos[128] = {};
  char files_name[] = "TALFILES.DAT", keys_name[] = "TALKEYWD.DAT";
  int st = call(btrieve::kOpen, files_pos, nullptr, 0, 0, files_name, sizeof files_name, 0);
  if (st) fail("open TALFILES.DAT", st);
  st = call(btrieve::kOpen, keys_pos, nullptr, 0, 0, keys_name, sizeof keys_name, -1);
  if (st) fail("open TALKEYWD.DAT", st);

  uint8_t file[kFileRecord];
  uint8_t keyword[kKeywordRecord] = {};
  uint8_t key[40] = {};
  KWFILE = file;
  KWREC = keyword;
  long stored = 0;
  auto flushed = std::chrono::steady_clock::now();
  auto insert = [&] {
    int s = call(btrieve::kInsert, keys_pos, keyword, kKeywordRecord, kKeywordRecord, key, sizeof key, 0);
    if (s == 0) ++stored;
    else if (s != btrieve::kDuplicateKey) fail("insert", s);
  };
  int op = btrieve::kStepFirst;
  for (;;) {
    st = call(op, files_pos, file, kFileRecord, 0, nullptr, 0, 0);
    if (st == btrieve::kEndOfFile) break;
    if (st && st != btrieve::kDataBufferLength) fail("step", st);
    op = btrieve::kStepNext;
    uint16_t length = g_rep.data_length < kFileRecord ? g_rep.data_length : kFileRecord;
    KWFILELEN = length;
    std::memset(file + length, 0, kFileRecord - length);
    if (file[kFileStatus] == 'A') {
      char name[kNameChars + 1] = {};
      for (int i = 0; i < kNameChars && file[kFileName + i]; ++i) name[i] = char(file[kFileName + i]);
      SETKEYWORD(name);
      insert();
      if (!ISLISTFILE(name)) {
        SETDATETIME();
        insert();
      }
      uint16_t offset = kFileFields;
      for (const char* k = KWNEXT(&offset); k != nullptr; k = KWNEXT(&offset)) {
        SETKEYWORD(k);
        insert();
      }
    }
    // The manager's main loop commits old batches a few times a second.
    auto now = std::chrono::steady_clock::now();
    if (now - flushed >= std::chrono::milliseconds(250)) {
      engine.flush(std::chrono::milliseconds(750));
      flushed = now;
    }
  }
  st = call(btrieve::kClose, keys_pos, nullptr, 0, 0, nullptr, 0, 0);
  if (st) fail("close TALKEYWD.DAT", st);
  st = call(btrieve::kClose, files_pos, nullptr, 0, 0, nullptr, 0, 0);
  if (st) fail("close TALFILES.DAT", st);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (g_partner && !g_partner->stop()) {
    std::fprintf(stderr, "bench_talkwd_engine: the partner process failed\n");
    return 1;
  }
  std::printf("%ld %.3f %.3f %ld\n", stored, seconds, cpu_seconds() - cpu_start, g_calls);
  return 0;
}
