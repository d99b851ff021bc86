// The baseline of the keyword rebuild on PostgreSQL: reads a sequential file
// of file records (as `butil -load` takes it), makes the keyword records of
// each approved record with the rebuild's own routines, leaves out a repeated
// keyword, library and file name as the rebuild does, and stores the rows
// with one binary COPY in one transaction into a fresh table with the keys of
// TALKEYWD.DAT: unique (keyword, library, file name) and (library, file name)
// with duplicates, each field up to its terminator.
//
//   bench_talkwd_pg SEQUENTIAL CONNINFO
// prints the number of rows stored and the seconds of the whole run.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/talkwd/kwrows.h"
#include "talkwd/talkwd.h"

namespace {

[[noreturn]] void fail(const char* what, PGconn* c = nullptr) {
  std::fprintf(stderr, "bench_talkwd_pg: %s%s%s\n", what, c ? ": " : "", c ? PQerrorMessage(c) : "");
  std::exit(1);
}

void exec(PGconn* c, const char* sql, ExecStatusType want) {
  PGresult* r = PQexec(c, sql);
  bool ok = PQresultStatus(r) == want;
  PQclear(r);
  if (!ok) fail(sql, c);
}

void put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v >> 8);
  b += static_cast<char>(v & 0xff);
}
void put32(std::string& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xff);
}
void field(std::string& b, const char* p, size_t n) {
  put32(b, static_cast<uint32_t>(n));
  b.append(p, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_talkwd_pg SEQUENTIAL CONNINFO\n");
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> rows = keyword_rows(argv[1], "bench_talkwd_pg");  // 39 bytes each

  PGconn* c = PQconnectdb(argv[2]);
  if (PQstatus(c) != CONNECTION_OK) fail("cannot connect", c);
  exec(c,
       "SET client_min_messages = warning; DROP TABLE IF EXISTS keywords; "
       "CREATE TABLE keywords (keyword bytea, lib bytea, name bytea, record bytea NOT NULL); "
       "CREATE UNIQUE INDEX keyword_key ON keywords (keyword, lib, name); "
       "CREATE INDEX keyword_file ON keywords (lib, name)",
       PGRES_COMMAND_OK);
  exec(c, "BEGIN", PGRES_COMMAND_OK);
  exec(c, "COPY keywords FROM STDIN (FORMAT binary)", PGRES_COPY_IN);
  std::string buf("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
  std::unordered_set<std::string> seen;
  long stored = 0;
  for (size_t r = 0; r < rows.size(); r += kKeywordRecord) {
    const char* row = reinterpret_cast<const char*>(&rows[r]);
    size_t kw = strnlen(row + kKwText, 17), lib = strnlen(row + kKwLib, 9), nm = strnlen(row + kKwName, 13);
    std::string key(row + kKwText, kw);
    key += '\0';
    key.append(row + kKwLib, lib);
    key += '\0';
    key.append(row + kKwName, nm);
    if (!seen.insert(key).second) continue;
    put16(buf, 4);
    field(buf, row + kKwText, kw);
    field(buf, row + kKwLib, lib);
    field(buf, row + kKwName, nm);
    field(buf, row, kKeywordRecord);
    ++stored;
    if (buf.size() >= 65536) {
      if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1) fail("copy", c);
      buf.clear();
    }
  }
  put16(buf, 0xffff);
  if (PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1 || PQputCopyEnd(c, nullptr) != 1) fail("copy", c);
  PGresult* done = PQgetResult(c);
  bool ok = PQresultStatus(done) == PGRES_COMMAND_OK;
  PQclear(done);
  while ((done = PQgetResult(c)) != nullptr) PQclear(done);
  if (!ok) fail("copy", c);
  exec(c, "COMMIT", PGRES_COMMAND_OK);
  PQfinish(c);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld %.3f\n", stored, seconds);
  return 0;
}
