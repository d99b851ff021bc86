// rmbench: inserts N records of 39 bytes, each with a unique 17-byte zstring
// key at its start, and prints the rate.
//   rmbench manager N FILE   through the hand-over (platform::rm_interrupt) to
//                            the resident manager: create, open accelerated,
//                            N inserts, close
//   rmbench socket N FILE    the same calls over the manager's socket alone,
//                            without the shared-memory channel (for comparison)
//   rmbench sqlite N FILE    a plain SQLite program: one table with the same
//                            unique index, one prepared insert, one transaction
// The keys are the same in both runs: a fixed permutation of 0..N-1 in hex.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrieve/protocol.h"
#include "bench/rmcall.h"
#include "platform/rmclient.h"

namespace {

constexpr int kRecord = 39;
constexpr int kKey = 17;

void make_record(uint32_t i, char* rec) {
  std::memset(rec, 0, kRecord);
  std::snprintf(rec, kKey, "kw%08x", i * 2654435761u);
  std::snprintf(rec + kKey, kRecord - kKey, "LIB%05u FILE%06u", i % 97, i);
}

// Set for `socket`: the calls go through this connection instead of platform's.
btrieve::Connection* g_socket = nullptr;

int16_t call_socket(int op, void* data, uint16_t length, void* key, size_t key_size, int key_number, uint8_t* pos) {
  static btrieve::Request r;
  static btrieve::Reply rep;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  r.data_null = data == nullptr;
  r.data_capacity = data ? length : 0;
  r.data.assign(data && btrieve::reads_data(op) ? static_cast<const char*>(data) : "",
                data && btrieve::reads_data(op) ? length : 0);
  r.key_null = key == nullptr;
  r.key_capacity = key ? uint16_t(key_size) : 0;
  r.key.assign(key ? static_cast<const char*>(key) : "", key ? key_size : 0);
  char cwd[4096];
  r.directory = (op == 0 || op == 14) && getcwd(cwd, sizeof cwd) ? cwd : "";
  std::memcpy(r.position, pos, 128);
  if (!g_socket->call(r, rep)) return 20;
  if (data) std::memcpy(data, rep.data.data(), rep.data.size());
  if (key) std::memcpy(key, rep.key.data(), rep.key.size());
  std::memcpy(pos, rep.position, 128);
  return rep.status;
}

int16_t call(int op, void* data, uint16_t length, void* key, size_t key_size, int key_number, uint8_t* pos) {
  if (g_socket) return call_socket(op, data, length, key, key_size, key_number, pos);
  return bench::rm_call(op, data, length, key, key_size, key_number, pos);
}

int run_manager(long n, const char* file) {
  uint8_t pos[128] = {};
  char name[4096];
  std::snprintf(name, sizeof name, "%s", file);
  if (!bench::create_file("rmbench", name, pos, kRecord, kKey, call)) return 1;
  auto start = std::chrono::steady_clock::now();
  int16_t st = call(0, nullptr, 0, name, std::strlen(name) + 1, -1, pos);
  if (st) { std::fprintf(stderr, "rmbench: open: status %d\n", st); return 1; }
  char rec[kRecord];
  char key[kKey + 1];
  for (long i = 0; i < n; ++i) {
    make_record(uint32_t(i), rec);
    st = call(2, rec, kRecord, key, sizeof key, 0, pos);
    if (st) { std::fprintf(stderr, "rmbench: insert %ld: status %d\n", i, st); return 1; }
  }
  st = call(1, nullptr, 0, nullptr, 0, 0, pos);
  if (st) { std::fprintf(stderr, "rmbench: close: status %d\n", st); return 1; }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", n / s);
  return 0;
}

int run_sqlite(long n, const char* file) {
  unlink(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file, &db) != SQLITE_OK) return 1;
  // The same settings the manager gives its files, so the two runs differ in
  // the path only.
  sqlite3_exec(db, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE rec(pos INTEGER PRIMARY KEY, data BLOB NOT NULL, k0 BLOB);"
               "CREATE UNIQUE INDEX rec_k0 ON rec(k0);",
               nullptr, nullptr, nullptr);
  auto start = std::chrono::steady_clock::now();
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rec(data, k0) VALUES(?, ?)", -1, &ins, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  char rec[kRecord];
  for (long i = 0; i < n; ++i) {
    make_record(uint32_t(i), rec);
    sqlite3_bind_blob(ins, 1, rec, kRecord, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec, kKey, SQLITE_STATIC);
    if (sqlite3_step(ins) != SQLITE_DONE) { std::fprintf(stderr, "rmbench: sqlite insert %ld failed\n", i); return 1; }
    sqlite3_reset(ins);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(ins);
  sqlite3_close(db);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f\n", n / s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rmbench manager|socket|sqlite N FILE\n");
    return 2;
  }
  long n = std::atol(argv[2]);
  std::string mode = argv[1];
  if (mode == "manager") return run_manager(n, argv[3]);
  if (mode == "socket") {
    btrieve::Connection c;
    if (!c.open(false)) {
      std::fprintf(stderr, "rmbench: the record manager is not loaded\n");
      return 1;
    }
    g_socket = &c;
    return run_manager(n, argv[3]);
  }
  if (mode == "sqlite") return run_sqlite(n, argv[3]);
  return 2;
}
