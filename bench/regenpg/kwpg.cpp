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
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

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
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) fail("cannot read the sequential file");
  std::string seq((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  uint8_t file[kFileRecord];
  uint8_t keyword[kKeywordRecord] = {};
  KWFILE = file;
  KWREC = keyword;
  std::vector<uint8_t> rows;  // 39 bytes each
  size_t at = 0;
  while (at < seq.size() && seq[at] != '\x1A') {
    size_t comma = seq.find(',', at);
    if (comma == std::string::npos) fail("bad sequential file");
    size_t length = std::strtoul(seq.c_str() + at, nullptr, 10);
    if (comma + 1 + length > seq.size()) fail("bad sequential file");
    size_t take = length < kFileRecord ? length : kFileRecord;
    std::memset(file, 0, sizeof file);
    std::memcpy(file, seq.data() + comma + 1, take);
    if (length > kFileRecord) file[kFileRecord - 1] = 0;
    KWFILELEN = static_cast<uint16_t>(take);
    at = comma + 1 + length + 2;  // CR LF
    if (file[kFileStatus] != 'A') continue;
    char name[kNameChars + 1] = {};
    for (int i = 0; i < kNameChars && file[kFileName + i]; ++i)
      name[i] = static_cast<char>(file[kFileName + i]);
    auto add = [&] { rows.insert(rows.end(), keyword, keyword + kKeywordRecord); };
    SETKEYWORD(name);
    add();
    if (!ISLISTFILE(name)) {
      SETDATETIME();
      add();
    }
    uint16_t offset = kFileFields;
    for (const char* k = KWNEXT(&offset); k != nullptr; k = KWNEXT(&offset)) {
      SETKEYWORD(k);
      add();
    }
  }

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
