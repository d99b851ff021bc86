// One record-manager file kept in one SQLite database at the path the
// program names: RmFile::create, open, the keyed and physical reads, insert,
// update, remove, counts and the transactions that batches and program
// transactions use.
//
// Schema of a record-manager file:
//   PRAGMA application_id = 0x56524D31 ("VRM1"), user_version = 1
//   CREATE TABLE rm_file(id INTEGER PRIMARY KEY CHECK (id = 1), spec BLOB NOT NULL)
//     -- spec: the create buffer as given (file specification, then one
//     -- 16-byte specification per key segment)
//   CREATE TABLE rm_record(pos INTEGER PRIMARY KEY, data BLOB NOT NULL, k0 BLOB, k1 BLOB, ...)
//     -- pos: the physical position (insertion order; get position/get direct)
//     -- data: the record, fixed length or the whole variable-length record
//     -- kN: key N's order-preserving encoding (keycode.cpp), NULL for a null key
//   CREATE UNIQUE INDEX rm_key_N ON rm_record(kN)        -- keys without duplicates
//   CREATE INDEX rm_key_N ON rm_record(kN, pos)          -- keys with duplicates
// Duplicates of a key value come in insertion order.
//
// A file is opened only when its schema is exactly this one (nothing more:
// no view, trigger or extra column that could run code of the file's
// making), else status 30. The write-ahead log journal lets readers outside
// the manager (an operator's sqlite3 shell, a backup) go on while the
// manager commits; a crash leaves at most a log that SQLite replays or
// drops on the next open. Every statement run for a program is bounded in
// time (set_call_deadline), so one file cannot hold the manager; commits
// are never cut short.
//
// Reads outside a write transaction share one read transaction (begin_read),
// so that a run of reads costs no lock and journal check each: it ends
// before any write, when it has lasted kReadSpan (an outside checkpoint gets
// through), at idle (end_read), and as soon as another process has committed
// to the file: every read first compares the header of the log's shared
// index, which each commit rewrites, with its copy from before the read
// transaction began, so what another process committed shows at the next
// call. An open read never makes another process's commit fail: the log
// lets writers go on beside readers. A file without the log (opened
// read-only in another journal mode) reads in autocommit, where a held read
// would keep writers out.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "btrieve/engine.h"

namespace btrieve {

namespace {
constexpr int kApplicationId = 0x56524D31;

constexpr int kUserVersion = 1;
constexpr int kBusyMs = 2000;  // an outside writer holding the write lock
constexpr int kProgressSteps = 1000;  // virtual machine steps between deadline checks
constexpr std::chrono::milliseconds kReadSpan{50};
// SQLite's page size for new files. Records come in any order of their
// keys, so most inserts land in the middle of an index; pages of 8 KiB give
// its trees fewer levels and fewer splits than the default 4 KiB, and a
// keyword rebuild takes about a tenth less time. Files made with other page
// sizes keep theirs.
constexpr int kSqlitePageSize = 8192;

using Clock = std::chrono::steady_clock;
Clock::time_point g_deadline = Clock::time_point::max();
Clock::time_point g_call_started;  // when the deadline was set, for the reads of the call

// The log's shared index starts with a 48-byte header that every commit
// rewrites (its change counter, last frame and checksums); the index is
// mapped in regions of 32 KiB.
constexpr int kIndexRegion = 32768;

std::string column(int k) { return "k" + std::to_string(k); }

bool exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

int past_deadline(void*) { return Clock::now() > g_deadline ? 1 : 0; }

// Once, before SQLite's first use in this process: its running count of the
// memory it holds takes a lock around every allocation (several per insert),
// and nothing here reads that count. Should SQLite be in use already, it
// refuses the change and stays as it is.
void prepare_sqlite() {
  static const bool prepared = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)prepared;
}

// Commits, rollbacks and the file's own set-up run to their end.
class NoDeadline {
 public:
  NoDeadline() : saved_(g_deadline) { g_deadline = Clock::time_point::max(); }
  ~NoDeadline() { g_deadline = saved_; }
 private:
  Clock::time_point saved_;
};

// The tables and indexes of a file with `spec`, in the order they are made.
std::vector<std::string> schema_statements(const FileSpec& spec) {
  std::vector<std::string> out;
  out.push_back("CREATE TABLE rm_file(id INTEGER PRIMARY KEY CHECK (id = 1), spec BLOB NOT NULL)");
  std::string t = "CREATE TABLE rm_record(pos INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (size_t k = 0; k < spec.keys.size(); ++k) t += ", " + column(int(k)) + " BLOB";
  out.push_back(t + ")");
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    std::string c = column(int(k));
    if (spec.keys[k].duplicates)
      out.push_back("CREATE INDEX rm_key_" + std::to_string(k) + " ON rm_record(" + c + ", pos)");
    else
      out.push_back("CREATE UNIQUE INDEX rm_key_" + std::to_string(k) + " ON rm_record(" + c + ")");
  }
  return out;
}

// The schema table of `db` as "type name table sql" lines, sorted; SQLite's
// statistics tables (an operator's ANALYZE) are left out.
bool schema_of(sqlite3* db, std::set<std::string>& out) {
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\'";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return false;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string line;
    for (int i = 0; i < 4; ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      line += t ? reinterpret_cast<const char*>(t) : "(null)";
      line += '\n';
    }
    out.insert(line);
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

int pragma_number(sqlite3* db, const char* pragma) {
  sqlite3_stmt* st = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(db, pragma, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return n;
}

// The schema a file with `spec` has when this manager made it, as SQLite
// keeps it, from the same statements run in a scratch database.
bool expected_schema(const FileSpec& spec, std::set<std::string>& out) {
  prepare_sqlite();
  sqlite3* mem = nullptr;
  bool ok = sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  for (const std::string& sql : schema_statements(spec)) ok = ok && exec(mem, sql);
  ok = ok && schema_of(mem, out);
  sqlite3_close(mem);
  return ok;
}
}  // namespace

void set_call_deadline(std::chrono::milliseconds limit) {
  if (limit.count() > 0) {
    g_call_started = Clock::now();
    g_deadline = g_call_started + limit;
  } else {
    g_deadline = Clock::time_point::max();
  }
}
Deadline call_deadline() { return g_deadline; }

RmFile::~RmFile() {
  NoDeadline whole;
  close_forward();
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  if (db_) {
    end_read();
    if (in_txn_) exec(db_, "COMMIT");
    sqlite3_close(db_);
  }
}

int RmFile::create(const std::string& path, const FileSpec& spec, bool replace) {
  NoDeadline whole;
  prepare_sqlite();
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (!replace) return kFileExists;
    if (S_ISDIR(st.st_mode)) return kCreateIoError;
  }
  // Built aside and renamed into place: a failed create leaves nothing half
  // made. The file aside is made exclusively under a name nobody can guess
  // (an empty file is an empty database to SQLite).
  std::string temp = path + ".new-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return kCreateIoError;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0644 & ~mask);
  close(fd);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  bool ok = rc == SQLITE_OK;
  // The page size must come before the first table.
  std::string sql = "PRAGMA page_size = " + std::to_string(kSqlitePageSize) +
                    "; PRAGMA application_id = " + std::to_string(kApplicationId) +
                    "; PRAGMA user_version = " + std::to_string(kUserVersion) +
                    "; PRAGMA journal_mode = WAL; BEGIN;";
  for (const std::string& s : schema_statements(spec)) sql += s + ";";
  ok = ok && exec(db, sql);
  sqlite3_stmt* ins = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO rm_file(id, spec) VALUES(1, ?)", -1, &ins, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_bind_blob(ins, 1, spec.raw.data(), int(spec.raw.size()), SQLITE_STATIC) == SQLITE_OK;
  ok = ok && sqlite3_step(ins) == SQLITE_DONE;
  sqlite3_finalize(ins);
  ok = ok && exec(db, "COMMIT");
  if (sqlite3_close(db) != SQLITE_OK) ok = false;  // the last close folds the log into the file
  if (ok) {
    // A journal or log left by an earlier database of this name must not be
    // applied to the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
    ok = rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((temp + suffix).c_str());
    return kCreateIoError;
  }
  return kOk;
}

int RmFile::open(const std::string& path, bool read_only) {
  NoDeadline whole;
  prepare_sqlite();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kFileNotFound;
  writable_ = !read_only && access(path.c_str(), W_OK) == 0;
  int flags = writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return kIoError;
  sqlite3_busy_timeout(db_, kBusyMs);
  sqlite3_progress_handler(db_, kProgressSteps, past_deadline, nullptr);
  // Nothing of the file's own (a view, a trigger) runs before its schema is
  // known to be ours; a file that is no database at all fails here too.
  if (pragma_number(db_, "PRAGMA application_id") != kApplicationId ||
      pragma_number(db_, "PRAGMA user_version") != kUserVersion)
    return kNotOurFile;
  std::set<std::string> schema;
  if (!schema_of(db_, schema)) return kNotOurFile;
  FileSpec bare;  // rm_file alone must be as made before its row is read
  std::set<std::string> rm_file_only;
  if (!expected_schema(bare, rm_file_only)) return kIoError;
  bool rm_file_ok = false;
  for (const std::string& line : rm_file_only)
    if (line.rfind("table\nrm_file\n", 0) == 0) rm_file_ok = schema.count(line) > 0;
  if (!rm_file_ok) return kNotOurFile;
  sqlite3_stmt* st_spec = nullptr;
  int status = kNotOurFile;
  if (sqlite3_prepare_v2(db_, "SELECT spec FROM rm_file WHERE id = 1", -1, &st_spec, nullptr) == SQLITE_OK &&
      sqlite3_step(st_spec) == SQLITE_ROW) {
    const uint8_t* p = static_cast<const uint8_t*>(sqlite3_column_blob(st_spec, 0));
    int n = sqlite3_column_bytes(st_spec, 0);
    if (p && parse_spec(p, size_t(n), spec_) == kOk) status = kOk;
  }
  sqlite3_finalize(st_spec);
  if (status != kOk) return status;
  std::set<std::string> expected;
  if (!expected_schema(spec_, expected)) return kIoError;
  if (schema != expected) return kNotOurFile;
  // Files made before the write-ahead log was used take it on here.
  if (writable_) exec(db_, "PRAGMA journal_mode = WAL");
  exec(db_, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16384");
  map_log_index();
  std::string columns, values;
  for (size_t k = 0; k < spec_.keys.size(); ++k) {
    columns += ", " + column(int(k));
    values += ", ?";
  }
  if (!prepare("SELECT pos, data" + columns + " FROM rm_record LIMIT 0")) return kNotOurFile;
  std::string sql = "INSERT INTO rm_record(data" + columns + ") VALUES(?" + values + ")";
  if (writable_ && !(insert_ = prepare(sql))) return kNotOurFile;
  return kOk;
}

// A read opens the log and maps the first region of its index, which stays
// mapped while the connection is open.
void RmFile::map_log_index() {
  log_header_ = nullptr;
  if (pragma_number(db_, "PRAGMA user_version") != kUserVersion) return;
  sqlite3_stmt* st = nullptr;
  bool wal = false;
  if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* mode = sqlite3_column_text(st, 0);
    wal = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal";
  }
  sqlite3_finalize(st);
  if (!wal) return;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
      file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
    return;
  void volatile* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, kIndexRegion, 0, &region) == SQLITE_OK && region)
    log_header_ = static_cast<const uint64_t*>(const_cast<const void*>(region));
}

void RmFile::copy_log_header(uint64_t (&out)[kLogHeaderWords]) const {
  for (size_t i = 0; i < kLogHeaderWords; ++i) out[i] = __atomic_load_n(log_header_ + i, __ATOMIC_ACQUIRE);
}

bool RmFile::log_unchanged() const {
  uint64_t now[kLogHeaderWords];
  copy_log_header(now);
  return std::memcmp(now, log_seen_, sizeof now) == 0;
}

void RmFile::begin_read() {
  if (in_txn_) return;
  if (!log_header_) {  // no log: every read on its own
    end_read();
    return;
  }
  auto now = g_deadline != Clock::time_point::max() ? g_call_started : Clock::now();
  if (read_txn_ && now - read_started_ < kReadSpan && log_unchanged()) return;
  end_read();
  // Taken before the read transaction takes its snapshot: a commit between
  // the two only makes the next read start afresh.
  copy_log_header(log_seen_);
  if (exec(db_, "BEGIN")) {
    read_txn_ = true;
    read_started_ = now;
  }
}

void RmFile::end_read() {
  if (!read_txn_) return;
  NoDeadline whole;
  close_forward();
  read_txn_ = false;
  exec(db_, "COMMIT");
}

sqlite3_stmt* RmFile::prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return nullptr;
  statements_[sql] = st;
  return st;
}

int RmFile::read_one(sqlite3_stmt* st, Record& out, int not_found) {
  int rc = sqlite3_step(st);
  int status;
  if (rc == SQLITE_ROW) {
    out.position = sqlite3_column_int64(st, 0);
    const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
    out.data.assign(p ? p : "", size_t(sqlite3_column_bytes(st, 1)));
    // A record shorter than the fixed part can only come from a damaged file.
    status = out.data.size() < spec_.record_length ? kIoError : kOk;
  } else {
    status = rc == SQLITE_DONE ? not_found : kIoError;
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return status;
}

int RmFile::find(int key, Find how, const std::string& value, int64_t position, Record& out) {
  begin_read();
  // The statement of each key and kind of find is made once and kept.
  size_t slot = size_t(key) * kFinds + size_t(how);
  if (find_statements_.size() <= slot) find_statements_.resize(spec_.keys.size() * kFinds, nullptr);
  sqlite3_stmt*& cached = find_statements_[slot];
  bool uses_position = (how == Find::kNext || how == Find::kPrevious) && spec_.keys[size_t(key)].duplicates;
  if (!cached) cached = prepare(find_sql(key, how));
  sqlite3_stmt* st = cached;
  if (!st) return kIoError;
  if (how != Find::kFirst && how != Find::kLast)
    sqlite3_bind_blob(st, 1, value.data(), int(value.size()), SQLITE_STATIC);
  if (uses_position) sqlite3_bind_int64(st, 2, position);
  return read_one(st, out, how == Find::kEqual ? kKeyNotFound : kEndOfFile);
}

std::string RmFile::find_sql(int key, Find how) const {
  std::string c = column(key);
  bool dups = spec_.keys[size_t(key)].duplicates;
  std::string where, order = " ORDER BY " + c + ", pos LIMIT 1";
  std::string back = " ORDER BY " + c + " DESC, pos DESC LIMIT 1";
  switch (how) {
    case Find::kEqual: where = c + " = ?1"; break;
    case Find::kGreater: where = c + " > ?1"; break;
    case Find::kGreaterOrEqual: where = c + " >= ?1"; break;
    case Find::kLess: where = c + " < ?1"; order = back; break;
    case Find::kLessOrEqual: where = c + " <= ?1"; order = back; break;
    case Find::kFirst: where = c + " IS NOT NULL"; break;
    case Find::kLast: where = c + " IS NOT NULL"; order = back; break;
    case Find::kNext:
      if (dups) where = "(" + c + ", pos) > (?1, ?2)";
      else where = c + " > ?1";
      break;
    case Find::kPrevious:
      if (dups) where = "(" + c + ", pos) < (?1, ?2)";
      else where = c + " < ?1";
      order = back;
      break;
  }
  return "SELECT pos, data FROM rm_record WHERE " + where + order;
}

// Step-first and step-next inside a read transaction of our own go along
// one statement kept stepping from call to call, so a walk in physical order
// costs one step of a cursor per record instead of a new search. It serves
// only a walk that goes on from the record it gave last, and ends with the
// read transaction (which every write, any other process's commit and idle
// end first), so it reads exactly what a new search would.
int RmFile::step_forward(bool first, int64_t position, Record& out) {
  if (!forward_ && !(forward_ = prepare("SELECT pos, data FROM rm_record WHERE pos >= ?1 ORDER BY pos")))
    return kIoError;
  if (first || !forward_open_ || position != forward_at_) {
    if (!first && position == INT64_MAX) return kEndOfFile;
    sqlite3_reset(forward_);
    sqlite3_bind_int64(forward_, 1, first ? INT64_MIN : position + 1);
    forward_open_ = true;
  }
  int rc = sqlite3_step(forward_);
  if (rc != SQLITE_ROW) {
    sqlite3_reset(forward_);
    forward_open_ = false;
    return rc == SQLITE_DONE ? kEndOfFile : kIoError;
  }
  out.position = sqlite3_column_int64(forward_, 0);
  const char* p = static_cast<const char*>(sqlite3_column_blob(forward_, 1));
  out.data.assign(p ? p : "", size_t(sqlite3_column_bytes(forward_, 1)));
  forward_at_ = out.position;
  // A record shorter than the fixed part can only come from a damaged file.
  return out.data.size() < spec_.record_length ? kIoError : kOk;
}

void RmFile::close_forward() {
  if (forward_open_) sqlite3_reset(forward_);
  forward_open_ = false;
}

int RmFile::step(Step how, int64_t position, Record& out) {
  begin_read();
  if ((how == Step::kFirst || how == Step::kNext) && read_txn_ && !in_txn_)
    return step_forward(how == Step::kFirst, position, out);
  const char* sql = nullptr;
  switch (how) {
    case Step::kFirst: sql = "SELECT pos, data FROM rm_record ORDER BY pos LIMIT 1"; break;
    case Step::kLast: sql = "SELECT pos, data FROM rm_record ORDER BY pos DESC LIMIT 1"; break;
    case Step::kNext: sql = "SELECT pos, data FROM rm_record WHERE pos > ?1 ORDER BY pos LIMIT 1"; break;
    case Step::kPrevious: sql = "SELECT pos, data FROM rm_record WHERE pos < ?1 ORDER BY pos DESC LIMIT 1"; break;
  }
  sqlite3_stmt*& cached = step_statements_[size_t(how) % 4];
  if (!cached) cached = prepare(sql);
  sqlite3_stmt* st = cached;
  if (!st) return kIoError;
  if (how == Step::kNext || how == Step::kPrevious) sqlite3_bind_int64(st, 1, position);
  return read_one(st, out, kEndOfFile);
}

int RmFile::at(int64_t position, Record& out) {
  begin_read();
  sqlite3_stmt* st = prepare("SELECT pos, data FROM rm_record WHERE pos = ?1");
  if (!st) return kIoError;
  sqlite3_bind_int64(st, 1, position);
  return read_one(st, out, kInvalidRecordAddress);
}

namespace {
void bind_keys(sqlite3_stmt* st, int first, const std::vector<std::string>& keys,
               const std::vector<char>& null_keys) {
  for (size_t k = 0; k < keys.size(); ++k) {
    if (null_keys[k]) sqlite3_bind_null(st, first + int(k));
    else sqlite3_bind_blob(st, first + int(k), keys[k].data(), int(keys[k].size()), SQLITE_STATIC);
  }
}
int write_status(int rc) {
  if (rc == SQLITE_DONE) return kOk;
  if ((rc & 0xff) == SQLITE_CONSTRAINT) return kDuplicateKey;
  return kIoError;
}
}  // namespace

int RmFile::insert(const std::string& data, const std::vector<std::string>& keys,
                   const std::vector<char>& null_keys, int64_t& position) {
  if (!writable_) return kAccessDenied;
  end_read();
  sqlite3_bind_blob(insert_, 1, data.data(), int(data.size()), SQLITE_STATIC);
  bind_keys(insert_, 2, keys, null_keys);
  int status = write_status(sqlite3_step(insert_));
  note_lost();
  sqlite3_reset(insert_);
  if (status == kOk) position = sqlite3_last_insert_rowid(db_);
  return status;
}

int RmFile::update(int64_t position, const std::string& data, const std::vector<std::string>& keys,
                   const std::vector<char>& null_keys) {
  if (!writable_) return kAccessDenied;
  end_read();
  std::string sql = "UPDATE rm_record SET data = ?1";
  for (size_t k = 0; k < keys.size(); ++k) sql += ", " + column(int(k)) + " = ?" + std::to_string(k + 2);
  sql += " WHERE pos = ?" + std::to_string(keys.size() + 2);
  sqlite3_stmt* st = prepare(sql);
  if (!st) return kIoError;
  sqlite3_bind_blob(st, 1, data.data(), int(data.size()), SQLITE_STATIC);
  bind_keys(st, 2, keys, null_keys);
  sqlite3_bind_int64(st, int(keys.size()) + 2, position);
  int status = write_status(sqlite3_step(st));
  note_lost();
  sqlite3_reset(st);
  if (status == kOk && sqlite3_changes(db_) == 0) status = kInvalidPositioning;
  return status;
}

int RmFile::remove(int64_t position) {
  if (!writable_) return kAccessDenied;
  end_read();
  sqlite3_stmt* st = prepare("DELETE FROM rm_record WHERE pos = ?1");
  if (!st) return kIoError;
  sqlite3_bind_int64(st, 1, position);
  int status = write_status(sqlite3_step(st));
  note_lost();
  sqlite3_reset(st);
  if (status == kOk && sqlite3_changes(db_) == 0) status = kInvalidPositioning;
  return status;
}

namespace {
int64_t single_number(sqlite3_stmt* st) {
  int64_t n = -1;
  if (st && sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  if (st) sqlite3_reset(st);
  return n;
}
}  // namespace

int64_t RmFile::count() {
  begin_read();
  return single_number(prepare("SELECT count(*) FROM rm_record"));
}

int64_t RmFile::unique_values(int key) {
  begin_read();
  return single_number(prepare("SELECT count(DISTINCT " + column(key) + ") FROM rm_record"));
}

// A failed write (full disk, an interrupted statement) may have taken the
// whole open transaction with it; later writes must not go on in autocommit.
void RmFile::note_lost() {
  if (in_txn_ && sqlite3_get_autocommit(db_)) {
    in_txn_ = false;
    lost_ = true;
  }
}

bool RmFile::begin(bool) {
  NoDeadline whole;
  if (in_txn_) return true;
  end_read();
  in_txn_ = exec(db_, "BEGIN IMMEDIATE");
  return in_txn_;
}

bool RmFile::commit() {
  NoDeadline whole;
  if (lost_) {
    lost_ = false;
    return false;
  }
  if (!in_txn_) return true;
  bool ok = exec(db_, "COMMIT");
  if (!ok && !sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
  in_txn_ = false;
  return ok;
}

// After a lost transaction the log still takes the room its frames took
// (on a full disk, the room the host needs to say what happened): fold what
// was committed into the file and empty the log, without waiting for
// outside readers (it is then left for later).
void RmFile::shrink_log() {
  NoDeadline whole;
  sqlite3_busy_timeout(db_, 0);
  exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_busy_timeout(db_, kBusyMs);
}

bool RmFile::rollback() {
  NoDeadline whole;
  lost_ = false;
  if (!in_txn_) return true;
  in_txn_ = false;
  return exec(db_, "ROLLBACK");
}

namespace {
// Files are SQLite databases at the paths the programs name.
class SqliteStore : public Store {
 public:
  int locate(const std::string& directory, const std::string& name, bool existing, std::string& id) override {
    std::string path = resolve_name(directory, name);
    if (!existing) {
      id = path;
      return kOk;
    }
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) return kFileNotFound;
    id = real;
    return kOk;
  }
  int create(const std::string& id, const FileSpec& spec, bool replace) override {
    return RmFile::create(id, spec, replace);
  }
  int open(const std::string& id, bool read_only, bool, std::unique_ptr<StoreFile>& out) override {
    auto f = std::make_unique<RmFile>();
    int status = f->open(id, read_only);
    if (status == kOk) out = std::move(f);
    return status;
  }
};

std::unique_ptr<Store>& current() {
  static std::unique_ptr<Store> s = sqlite_store();
  return s;
}
}  // namespace

std::unique_ptr<Store> sqlite_store() { return std::make_unique<SqliteStore>(); }
Store& store() { return *current(); }
void set_store(std::unique_ptr<Store> s) { current() = std::move(s); }

}  // namespace btrieve
