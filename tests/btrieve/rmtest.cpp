// The record-manager tests' shared helpers and the one manager of the test
// binary, started in a private runtime directory and stopped at the end.
#include "rmtest.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include "btrieve/store.h"
#include "pgcluster.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace rmtest {

namespace {
// Runs one record manager for the whole test binary and gives tests two ways to its files: through
// the manager, and straight into the store. SetUp fills these shared strings before the manager
// starts, and the helpers below read them, so they hold nothing useful earlier. Program turns
// plain arguments into requests on its own connection. The stored_* functions and store_sql go
// past the manager to a SQLite file or the PostgreSQL database, as postgres() decides. TearDown
// stops the manager before its store and directories go.
std::string g_base;
std::string g_runtime;
std::string g_work;
int g_pid = -1;
// Stays empty on a SQLite run, so the manager then gets no store arguments.
std::vector<std::string> g_store_args;
std::string g_conninfo;

class RmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/rmtest.XXXXXX";
    g_base = mkdtemp(tmpl);
    g_runtime = g_base + "/run";
    g_work = g_base + "/work";
    mkdir(g_runtime.c_str(), 0700);
    mkdir(g_work.c_str(), 0755);
    // Set in the test process too, because the tests' own connections find their manager through
    // this variable.
    setenv("XDG_RUNTIME_DIR", g_runtime.c_str(), 1);
    if (postgres()) {
      PgCluster* c = cluster();
      ASSERT_NE(c, nullptr);
      std::string error;
      g_conninfo = c->new_database("rmsuite", error);
      ASSERT_FALSE(g_conninfo.empty()) << error;
      g_store_args = {"--store=" + g_conninfo, "--root=" + g_work};
      // The engine run inside the tests uses the same store.
      auto s = btrieve::postgres_store(g_conninfo, g_work, error);
      ASSERT_TRUE(s) << error;
      btrieve::set_store(std::move(s));
    }
    // Must follow the store setup: this overload passes on g_store_args as it stands now.
    g_pid = start_manager(g_runtime);
    ASSERT_GT(g_pid, 0) << "the record manager did not start";
  }
  void TearDown() override {
    btrieve::Connection c;
    if (c.open(false)) {
      btrieve::Request r;
      btrieve::Reply rep;
      r.operation = btrieve::kStop;
      c.call(r, rep);
    }
    // Waits until no connection can be opened any more, at most 100 tries 20 ms apart (about two
    // seconds), so that the manager is not still using the cluster and directory removed below.
    for (int i = 0; i < 100 && c.open(false); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    btrieve::set_store(btrieve::sqlite_store());
    stop_cluster();
    std::string cmd = "rm -rf '" + g_base + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", g_base.c_str());
  }
};

// Registered during static initialization, before the tests run; GoogleTest owns the object and
// deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new RmEnvironment);
}  // namespace

const std::string& runtime() { return g_runtime; }
const std::string& work() { return g_work; }

// The counter is shared by all names and never reset, so asking twice for "schema" gives two
// different directories, such as schema-3 and schema-4.
std::string fresh_dir(const std::string& name) {
  static int n = 0;
  std::string d = g_work + "/" + name + "-" + std::to_string(++n);
  mkdir(d.c_str(), 0755);
  return d;
}

std::string program_path(const std::string& name) {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : ".";
  // Drops the binary's own name: /b/tests/suite becomes /b/tests, and the program is sought in
  // /b/tests/../btrieve. Without a slash, as in the fallback ".", rfind gives npos and the string
  // stays whole.
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../btrieve/" + name;
}

int start_manager(const std::string& runtime_dir) { return start_manager(runtime_dir, g_store_args); }

// The forked process is only the launcher: it must exit with 0, and the manager's own number is
// then read from the pid file.
int start_manager(const std::string& runtime_dir, const std::vector<std::string>& extra) {
  std::string bin = program_path("btrieve");
  std::vector<std::string> args = {"btrieve", "/P:2048"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change between here and execv.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::ifstream pid_file(runtime_dir + "/btrieve/pid");
  // Stays -1 when the pid file is missing or empty.
  int pid = -1;
  pid_file >> pid;
  return pid;
}

// Lays out a 16-byte header and then 16 bytes per segment, so one single-segment key makes 32
// bytes. `keys` counts keys, not segments, and is smaller than segs.size() when segments are
// chained.
std::string spec(uint16_t record_length, uint16_t file_flags, uint16_t keys, const std::vector<Seg>& segs,
                 uint16_t page) {
  std::string s = le16(record_length) + le16(page) + le16(keys) + le32(0) + le16(file_flags) + bytes(4);
  for (const Seg& g : segs) {
    s += le16(g.position) + le16(g.length) + le16(g.flags) + le32(0);
    s.push_back(char(g.type));
    s.push_back(char(g.null_value));
    s += bytes(4);
  }
  return s;
}

std::string record(size_t length, const std::string& text, size_t at) {
  std::string r(length, '\0');
  // Replaces as many bytes as it writes, so the length never changes: 6 characters at byte 4 of an
  // 8-byte record are cut to 4. An `at` beyond `length` throws.
  r.replace(at, text.size() < length - at ? text.size() : length - at, text);
  return r;
}

Program::Program(std::string dir) : directory(std::move(dir)) { EXPECT_TRUE(conn_.open(true)); }

// The result starts as a copy of what was sent, and the reply overwrites only its front: 50 bytes
// returned into a 200-byte buffer leave the last 150 as they were. Status -1 means the exchange
// itself failed; `pos` is then untouched.
Result Program::call(int op, const std::string& data, const std::string& key, int key_number, uint8_t* pos) {
  btrieve::Request r;
  btrieve::Reply rep;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  r.data_null = false;
  r.data_capacity = uint16_t(data.size());
  r.data = data;
  r.key_null = false;
  r.key_capacity = uint16_t(key.size());
  r.key = key;
  r.directory = directory;
  uint8_t none[btrieve::kPositionSize] = {};
  // Without a position block a zeroed one is sent and the returned one is dropped.
  std::memcpy(r.position, pos ? pos : none, btrieve::kPositionSize);
  Result out;
  out.data = data;
  out.key = key;
  if (!conn_.call(r, rep)) return out;
  out.status = rep.status;
  out.length = rep.data_length;
  out.data.replace(0, rep.data.size(), rep.data);
  out.key.replace(0, rep.key.size(), rep.key);
  if (pos) std::memcpy(pos, rep.position, btrieve::kPositionSize);
  return out;
}

Result Program::call_null_data(int op, const std::string& key, int key_number, uint8_t* pos) {
  btrieve::Request r;
  btrieve::Reply rep;
  r.operation = uint16_t(op);
  r.key_number = int8_t(key_number);
  // An empty key goes out as a null key, not as a buffer of size zero.
  r.key_null = key.empty();
  r.key_capacity = uint16_t(key.size());
  r.key = key;
  r.directory = directory;
  uint8_t none[btrieve::kPositionSize] = {};
  std::memcpy(r.position, pos ? pos : none, btrieve::kPositionSize);
  Result out;
  if (!conn_.call(r, rep)) return out;
  out.status = rep.status;
  out.key = key;
  out.key.replace(0, rep.key.size(), rep.key);
  if (pos) std::memcpy(pos, rep.position, btrieve::kPositionSize);
  return out;
}

// The file name travels in the key buffer, zero-terminated, and the mode in the key number.
int Program::create(const std::string& name, const std::string& spec_bytes, int mode) {
  return call(btrieve::kCreate, spec_bytes, zname(name), mode, nullptr).status;
}

int Program::open(const std::string& name, uint8_t* pos, int mode) {
  return call_null_data(btrieve::kOpen, zname(name), mode, pos).status;
}

int Program::close(uint8_t* pos) { return call_null_data(btrieve::kClose, {}, 0, pos).status; }

int Program::insert(uint8_t* pos, const std::string& rec, int key_number) {
  return call(btrieve::kInsert, rec, bytes(255), key_number, pos).status;
}

bool postgres() {
  const char* s = std::getenv("VELTO_RM_STORE");
  return s && std::string(s) == "postgres";
}

const std::vector<std::string>& store_args() { return g_store_args; }

namespace {
// The shared database's name of a file below work(): lower case, as the store keeps it.
std::string pg_name(const std::string& path) {
  // The path must lie below work(); the extra 1 drops the slash, so <work>/full-2/Full.DAT gives
  // full-2/full.dat.
  std::string rel = path.substr(g_work.size() + 1);
  for (char& c : rel) c = char(std::tolower(static_cast<unsigned char>(c)));
  return rel;
}

// Runs `sql` with the file's id for :id and its table for rm_record.
PGresult* pg_query(const std::string& path, std::string sql, PGconn** conn) {
  *conn = PQconnectdb(g_conninfo.c_str());
  std::string name = pg_name(path);
  const char* v[] = {name.c_str()};
  PGresult* r = PQexecParams(*conn, "SELECT id FROM rm_file WHERE name = $1", 1, nullptr, v, nullptr, nullptr, 0);
  // A failed lookup hands its own result to the caller. With no match that is still
  // PGRES_TUPLES_OK, but with one column, which is why pg_records also checks for two. The caller
  // clears the result and closes the connection either way.
  if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) return r;
  std::string id = PQgetvalue(r, 0, 0);
  PQclear(r);
  // The replacement contains "rm_record" itself, so the search resumes behind it: "rm_record_" is
  // 10 characters, plus the id. Resuming earlier would match the same place forever.
  for (size_t at = 0; (at = sql.find("rm_record", at)) != std::string::npos; at += 10 + id.size())
    sql.replace(at, 9, "rm_record_" + id);
  for (size_t at = 0; (at = sql.find(":id", at)) != std::string::npos; at += id.size()) sql.replace(at, 3, id);
  // The final 1 asks for binary results, which pg_records relies on; PQexecParams accepts a single
  // statement only.
  return PQexecParams(*conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
}

std::vector<std::pair<int64_t, std::string>> sqlite_records(const std::string& path, bool* ok) {
  std::vector<std::pair<int64_t, std::string>> out;
  sqlite3* db = nullptr;
  *ok = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT pos, data FROM rm_record ORDER BY pos", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        // SQLite returns a null pointer for a zero-length blob, hence the empty string in its
        // place.
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
        out.emplace_back(sqlite3_column_int64(st, 0), std::string(p ? p : "", size_t(sqlite3_column_bytes(st, 1))));
      }
      *ok = true;
    }
    sqlite3_finalize(st);
  }
  // A failed open usually leaves a handle as well, so the close is unconditional.
  sqlite3_close(db);
  return out;
}

std::vector<std::pair<int64_t, std::string>> pg_records(const std::string& path, bool* ok) {
  std::vector<std::pair<int64_t, std::string>> out;
  PGconn* c = nullptr;
  PGresult* r = pg_query(path, "SELECT pos::int8, data FROM rm_record ORDER BY pos", &c);
  *ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == 2;
  for (int i = 0; *ok && i < PQntuples(r); ++i) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, i, 0));
    int64_t pos = 0;
    // Binary int8 arrives with the highest byte first: final bytes 1 and 2 after six zeros give 1
    // * 256 + 2 = 258.
    for (int b = 0; b < 8; ++b) pos = (pos << 8) | p[b];
    out.emplace_back(pos, std::string(PQgetvalue(r, i, 1), size_t(PQgetlength(r, i, 1))));
  }
  PQclear(r);
  PQfinish(c);
  return out;
}
}  // namespace

std::vector<std::pair<int64_t, std::string>> stored_records(const std::string& path) {
  bool ok = false;
  auto out = postgres() ? pg_records(path, &ok) : sqlite_records(path, &ok);
  EXPECT_TRUE(ok) << "cannot read the records of " << path;
  return out;
}

// Unlike stored_records, an unreadable file fails no test here, so a caller can check for -1
// itself.
int64_t stored_count(const std::string& path) {
  bool ok = false;
  auto out = postgres() ? pg_records(path, &ok) : sqlite_records(path, &ok);
  return ok ? int64_t(out.size()) : -1;
}

bool stored_as_named(const std::string& path) {
  if (!postgres()) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  }
  PGconn* c = PQconnectdb(g_conninfo.c_str());
  // Keeps the case of the path, unlike pg_name, because the comparison is with the name as
  // created.
  std::string shown = path.substr(g_work.size() + 1);
  const char* v[] = {shown.c_str()};
  PGresult* r = PQexecParams(c, "SELECT 1 FROM rm_file WHERE shown = $1", 1, nullptr, v, nullptr, nullptr, 0);
  bool found = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  PQclear(r);
  PQfinish(c);
  return found;
}

bool store_sql(const std::string& path, const std::string& sqlite, const std::string& pg) {
  bool ok = false;
  std::string error;
  if (postgres()) {
    PGconn* c = nullptr;
    PGresult* r = pg_query(path, pg, &c);
    // Only a statement that returns no rows counts as success, so a file missing from rm_file,
    // which yields the lookup's row result, fails too.
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
  } else {
    sqlite3* db = nullptr;
    ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
         sqlite3_exec(db, sqlite.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // The message belongs to the handle and must be copied before the close.
    if (!ok) error = sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  EXPECT_TRUE(ok) << (postgres() ? pg : sqlite) << ": " << error;
  return ok;
}

}  // namespace rmtest
