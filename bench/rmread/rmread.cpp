// rmread: reads N records of 39 bytes (a unique 17-byte zstring key at their
// start) three ways and prints the microseconds per read of each, one line
// "get-equal get-next step-next" (the manager adds the microseconds of a call
// that reads no file, the hand-over alone):
//   rmread manager N FILE   through the hand-over (platform::rm_interrupt) to
//                           the resident manager: the file is made and filled
//                           (accelerated), then opened in normal mode and read
//                           by N get-equal calls in a scattered order, N
//                           get-next calls from get-first and N step-next
//                           calls from step-first
//   rmread sqlite N FILE    raw SQLite doing the same reads with prepared
//                           statements on a table of the same layout, filled
//                           and then read through a new connection, all its
//                           reads in one transaction
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/rmcall.h"
#include "platform/rmclient.h"

namespace {

constexpr int kRecord = 39;
constexpr int kKey = 17;
using Clock = std::chrono::steady_clock;

void make_record(uint32_t i, char* rec) {
  std::memset(rec, 0, kRecord);
  std::snprintf(rec, kKey, "kw%08x", i * 2654435761u);
  std::snprintf(rec + kKey, kRecord - kKey, "LIB%05u FILE%06u", i % 97, i);
}

// The order of the get-equal reads: a fixed scattering of 0..n-1.
uint32_t scattered(long i, long n) { return uint32_t((uint64_t(i) * 40503u + 17) % uint64_t(n)); }

double us_per(Clock::time_point start, long n) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / double(n);
}

int16_t call(int op, void* data, uint16_t length, void* key, size_t key_size, int key_number, uint8_t* pos) {
  return bench::rm_call(op, data, length, key, key_size, key_number, pos);
}

int fail(const char* what, long i, int st) {
  std::fprintf(stderr, "rmread: %s %ld: status %d\n", what, i, st);
  return 1;
}

int run_manager(long n, const char* file) {
  uint8_t pos[128] = {};
  char name[4096];
  std::snprintf(name, sizeof name, "%s", file);
  if (!bench::create_file("rmread", name, pos, kRecord, kKey)) return 1;
  int st;
  if ((st = call(0, nullptr, 0, name, std::strlen(name) + 1, -1, pos))) return fail("open", 0, st);
  char rec[kRecord], key[kKey + 1];
  for (long i = 0; i < n; ++i) {
    make_record(uint32_t(i), rec);
    if ((st = call(2, rec, kRecord, key, sizeof key, 0, pos))) return fail("insert", i, st);
  }
  if ((st = call(1, nullptr, 0, nullptr, 0, 0, pos))) return fail("close", 0, st);
  if ((st = call(0, nullptr, 0, name, std::strlen(name) + 1, 0, pos))) return fail("open", 0, st);

  auto start = Clock::now();
  for (long i = 0; i < n; ++i) {
    make_record(scattered(i, n), rec);
    std::memcpy(key, rec, kKey);
    if ((st = call(5, rec, kRecord, key, sizeof key, 0, pos))) return fail("get-equal", i, st);
  }
  double equal = us_per(start, n);
  start = Clock::now();
  st = call(12, rec, kRecord, key, sizeof key, 0, pos);
  for (long i = 1; i < n && st == 0; ++i) st = call(6, rec, kRecord, key, sizeof key, 0, pos);
  if (st) return fail("get-next", 0, st);
  double next = us_per(start, n);
  start = Clock::now();
  st = call(33, rec, kRecord, nullptr, 0, 0, pos);
  for (long i = 1; i < n && st == 0; ++i) st = call(24, rec, kRecord, nullptr, 0, 0, pos);
  if (st) return fail("step-next", 0, st);
  double step = us_per(start, n);
  // The hand-over alone: a call that reads no file (version).
  char version[5];
  start = Clock::now();
  for (long i = 0; i < n && st == 0; ++i) st = call(26, version, sizeof version, nullptr, 0, 0, pos);
  if (st) return fail("version", 0, st);
  double round_trip = us_per(start, n);
  call(1, nullptr, 0, nullptr, 0, 0, pos);
  std::printf("%.3f %.3f %.3f %.3f\n", equal, next, step, round_trip);
  return 0;
}

int run_sqlite(long n, const char* file) {
  unlink(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file, &db) != SQLITE_OK) return 1;
  sqlite3_exec(db,
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384;"
               "CREATE TABLE rec(pos INTEGER PRIMARY KEY, data BLOB NOT NULL, k0 BLOB);"
               "CREATE UNIQUE INDEX rec_k0 ON rec(k0);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr, *eq = nullptr, *first = nullptr, *next = nullptr, *sfirst = nullptr, *snext = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rec(data, k0) VALUES(?, ?)", -1, &ins, nullptr);
  char rec[kRecord];
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (long i = 0; i < n; ++i) {
    make_record(uint32_t(i), rec);
    sqlite3_bind_blob(ins, 1, rec, kRecord, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec, kKey, SQLITE_STATIC);  // the key field as it is
    if (sqlite3_step(ins) != SQLITE_DONE) return fail("sqlite insert", i, 0);
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Read through a connection of its own, as the manager reads a file it
  // opens afresh.
  sqlite3_finalize(ins);
  ins = nullptr;
  sqlite3_close(db);
  if (sqlite3_open(file, &db) != SQLITE_OK) return 1;
  sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(db, "SELECT pos, data FROM rec WHERE k0 = ?1", -1, &eq, nullptr);
  sqlite3_prepare_v2(db, "SELECT pos, data, k0 FROM rec WHERE k0 IS NOT NULL ORDER BY k0 LIMIT 1", -1, &first, nullptr);
  sqlite3_prepare_v2(db, "SELECT pos, data, k0 FROM rec WHERE k0 > ?1 ORDER BY k0 LIMIT 1", -1, &next, nullptr);
  sqlite3_prepare_v2(db, "SELECT pos, data FROM rec ORDER BY pos LIMIT 1", -1, &sfirst, nullptr);
  sqlite3_prepare_v2(db, "SELECT pos, data FROM rec WHERE pos > ?1 ORDER BY pos LIMIT 1", -1, &snext, nullptr);
  std::string data, k;
  // Each read copies the record out, as a program's buffer gets it.
  auto take = [&](sqlite3_stmt* st, bool with_key, int64_t& at) {
    if (sqlite3_step(st) != SQLITE_ROW) return false;
    at = sqlite3_column_int64(st, 0);
    data.assign(static_cast<const char*>(sqlite3_column_blob(st, 1)), size_t(sqlite3_column_bytes(st, 1)));
    if (with_key) k.assign(static_cast<const char*>(sqlite3_column_blob(st, 2)), size_t(sqlite3_column_bytes(st, 2)));
    sqlite3_reset(st);
    return true;
  };
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  int64_t at = 0;
  auto start = Clock::now();
  for (long i = 0; i < n; ++i) {
    make_record(scattered(i, n), rec);
    sqlite3_bind_blob(eq, 1, rec, kKey, SQLITE_STATIC);
    if (!take(eq, false, at)) return fail("sqlite get-equal", i, 0);
  }
  double equal = us_per(start, n);
  start = Clock::now();
  bool ok = take(first, true, at);
  for (long i = 1; i < n && ok; ++i) {
    sqlite3_bind_blob(next, 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
    ok = take(next, true, at);
  }
  if (!ok) return fail("sqlite get-next", 0, 0);
  double nexts = us_per(start, n);
  start = Clock::now();
  ok = take(sfirst, false, at);
  for (long i = 1; i < n && ok; ++i) {
    sqlite3_bind_int64(snext, 1, at);
    ok = take(snext, false, at);
  }
  if (!ok) return fail("sqlite step-next", 0, 0);
  double step = us_per(start, n);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  for (sqlite3_stmt* st : {ins, eq, first, next, sfirst, snext}) sqlite3_finalize(st);
  sqlite3_close(db);
  std::printf("%.3f %.3f %.3f\n", equal, nexts, step);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rmread manager|sqlite N FILE\n");
    return 2;
  }
  long n = std::atol(argv[2]);
  std::string mode = argv[1];
  if (n < 1) return 2;
  if (mode == "manager") return run_manager(n, argv[3]);
  if (mode == "sqlite") return run_sqlite(n, argv[3]);
  return 2;
}
