// The baseline of the keyword rebuild benchmark: reads a sequential file of
// file records (as `butil -load` takes it), makes the keyword records of each
// approved record with the rebuild's own routines, and inserts them into a
// fresh SQLite database, one prepared insert per row in one transaction, in
// a table with the two indexes of TALKEYWD.DAT: the unique one over keyword,
// library and file name (key 0) and the one over library and file name
// (key 1, duplicates allowed), each field up to its terminator. A refused
// duplicate is skipped, as the rebuild skips it.
//
//   bench_talkwd_sqlite SEQUENTIAL DATABASE
// prints the number of rows stored and the seconds of the whole run.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/talkwd/kwrows.h"
#include "talkwd/talkwd.h"

namespace {

[[noreturn]] void fail(const char* what, sqlite3* db = nullptr) {
  std::fprintf(stderr, "bench_talkwd_sqlite: %s%s%s\n", what, db ? ": " : "",
               db ? sqlite3_errmsg(db) : "");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_talkwd_sqlite SEQUENTIAL DATABASE\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> rows = keyword_rows(argv[1], "bench_talkwd_sqlite");  // 39 bytes each

  std::remove(argv[2]);
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[2], &db) != SQLITE_OK) fail("cannot open the database", db);
  const char* schema =
      "CREATE TABLE keywords (keyword BLOB, lib BLOB, name BLOB, record BLOB);"
      "CREATE UNIQUE INDEX keyword_key ON keywords (keyword, lib, name);"
      "CREATE INDEX file_key ON keywords (lib, name);";
  if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) fail("schema", db);
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO keywords VALUES (?, ?, ?, ?)", -1, &insert,
                         nullptr) != SQLITE_OK)
    fail("prepare", db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  long stored = 0;
  for (size_t r = 0; r < rows.size(); r += kKeywordRecord) {
    const char* row = reinterpret_cast<const char*>(&rows[r]);
    sqlite3_bind_blob(insert, 1, row + kKwText, static_cast<int>(strnlen(row + kKwText, 17)),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, row + kKwLib, static_cast<int>(strnlen(row + kKwLib, 9)),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 3, row + kKwName, static_cast<int>(strnlen(row + kKwName, 13)),
                      SQLITE_STATIC);
    sqlite3_bind_blob(insert, 4, row, kKeywordRecord, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail("insert", db);
    stored += sqlite3_changes(db);
    sqlite3_reset(insert);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("commit", db);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld %.3f\n", stored, seconds);
  return 0;
}
