// What the record manager's files and butil promise an operator: an outside
// reader never makes a commit fail, a failed commit leaves a prefix of what
// was acknowledged and refuses every later write, butil never claims more
// than the file holds after a crash, foreign schemas are refused, a program
// without a current directory names no file, butil's memory does not grow
// with the file, and -save goes along the key it is given. Real managers,
// the real butil, a real outside SQLite reader.
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "btrieve/butil.h"
#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

constexpr uint16_t kExt = kExtendedType;

struct Ran {
  int exit = -1;
  std::string out;     // standard output and standard error together
  long max_rss_kb = 0;
};

// Runs butil ARGS in `dir` with XDG_RUNTIME_DIR `run` (the test manager's
// when empty), waits for it and gives its exit code, output and peak memory.
pid_t start_butil(const std::string& dir, const std::vector<std::string>& args, const std::string& out_file,
                  const std::string& run = "") {
  std::string bin = program_path("butil");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (!run.empty()) setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>("butil")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Ran finish(pid_t pid, const std::string& out_file) {
  Ran r;
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  r.max_rss_kb = ru.ru_maxrss;
  r.out = slurp(out_file);
  return r;
}

Ran butil(const std::string& dir, const std::vector<std::string>& args, const std::string& run = "") {
  std::string out = dir + "/butil.out";
  return finish(start_butil(dir, args, out, run), out);
}

// A sequential file of `n` records of `length` bytes: an 8-digit unique key
// first, then filler.
void write_sequential(const std::string& path, int n, int length) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string rec(size_t(length), 'f'), line;
  for (int i = 0; i < n; ++i) {
    char key[12];
    std::snprintf(key, sizeof key, "%08d", i);
    rec.replace(0, 8, key);
    line.clear();
    append_sequential(line, rec);
    std::fwrite(line.data(), 1, line.size(), f);
  }
  std::fputc(kEndOfSequential, f);
  std::fclose(f);
}

std::string key8_spec(uint16_t length) { return spec(length, 0, 1, {{1, 8, kExt, kString}}); }

int64_t sqlite_count(const std::string& path) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM rm_record", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

// A manager of its own in `run` (made 0700), started with the environment
// switched only while it loads; optionally with a limit on the size of the
// files it writes (writes past it fail, as on a full disk).
int own_manager(const std::string& run, rlim_t max_file_bytes = RLIM_INFINITY) {
  mkdir(run.c_str(), 0700);
  std::string bin = program_path("btrieve");
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    rlimit lim{max_file_bytes, max_file_bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(bin.c_str(), "btrieve", "/P:2048", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::ifstream pid_file(run + "/btrieve/pid");
  int pid = -1;
  pid_file >> pid;
  return pid;
}

// A program connected to the manager of `run`.
std::unique_ptr<Program> program_of(const std::string& run, const std::string& dir) {
  std::string saved = getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  auto p = std::make_unique<Program>(dir);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  return p;
}

bool ended(int pid) {
  for (int i = 0; i < 500; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string a, b, state;
    stat >> a >> b >> state;
    if (state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Storage, AnOutsideReaderDoesNotMakeAnAcceleratedLoadFail) {
  std::string dir = fresh_dir("reader");
  Program p(dir);
  ASSERT_EQ(p.create("outside.dat", key8_spec(40)), 0);
  constexpr int kRecords = 400000;  // long enough for several commits of the batch
  write_sequential(dir + "/in.seq", kRecords, 40);

  // An operator's sqlite3 shell in the middle of a read transaction.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir + "/outside.dat").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM rm_record", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 0);
  sqlite3_reset(st);

  Ran r = butil(dir, {"-load", "in.seq", "outside.dat"});
  EXPECT_EQ(r.exit, 0) << r.out;
  EXPECT_EQ(r.out, std::to_string(kRecords) + " records were loaded into outside.dat.\n");
  // The reader still sees the file as it was when its transaction began.
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 0);
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(sqlite_count(dir + "/outside.dat"), kRecords);
}

TEST(Storage, AFailedCommitLeavesAPrefixAndRefusesLaterWrites) {
  std::string base = fresh_dir("full");
  std::string run = base + "/run";
  int manager = own_manager(run, 1024 * 1024);
  ASSERT_GT(manager, 0);
  auto p = program_of(run, base);
  ASSERT_EQ(p->create("full.dat", key8_spec(200)), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p->open("full.dat", pos, -1), 0);
  auto rec = [](int i) {
    char key[12];
    std::snprintf(key, sizeof key, "%08d", i);
    return record(200, std::string(key) + "payload");
  };
  // Batches of 1000 records, each waited for until the manager has committed
  // it, until the file cannot grow any more.
  int acknowledged = 0, status = 0;
  for (int batch = 0; batch < 100 && status == 0; ++batch) {
    for (int i = 0; i < 1000 && status == 0; ++i) {
      status = p->insert(pos, rec(acknowledged));
      if (status == 0) ++acknowledged;
    }
    for (int wait = 0; wait < 400 && status == 0 && committed_writes(pos) < uint64_t(acknowledged); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      status = p->call(kStat, bytes(64), bytes(64), 0, pos).status;
    }
  }
  ASSERT_EQ(status, kIoError) << "the file never filled up";
  uint64_t committed = committed_writes(pos);
  EXPECT_LT(committed, uint64_t(acknowledged)) << "the failed batch held acknowledged records";
  EXPECT_GT(committed, 0u);
  // No later write succeeds, however long the program goes on; a read does.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p->insert(pos, rec(100000 + i)), kIoError);
  EXPECT_EQ(p->call(kGetFirst, bytes(200), bytes(8), 0, pos).status, 0);
  EXPECT_EQ(p->close(pos), kIoError);
  EXPECT_EQ(committed_writes(pos), committed);

  // Opened afresh the file holds exactly the committed records, in order.
  ASSERT_EQ(p->open("full.dat", pos), 0);
  Result s = p->call(kStat, bytes(64), bytes(64), 0, pos);
  uint32_t records = 0;
  std::memcpy(&records, s.data.data() + 6, 4);
  EXPECT_EQ(records, committed);
  int n = 0;
  for (Result r = p->call(kStepFirst, bytes(200), bytes(8), 0, pos); r.status == 0;
       r = p->call(kStepNext, bytes(200), bytes(8), 0, pos), ++n)
    ASSERT_EQ(r.data, rec(n)) << "record " << n;
  EXPECT_EQ(uint64_t(n), committed);
  p->call_null_data(kStop, "", 0, nullptr);
  EXPECT_TRUE(ended(manager));
}

TEST(Storage, ALoadOntoAFullDiskClaimsOnlyWhatIsCommitted) {
  std::string base = fresh_dir("fullload");
  std::string run = base + "/run";
  int manager = own_manager(run, 1024 * 1024);
  ASSERT_GT(manager, 0);
  {
    auto p = program_of(run, base);
    ASSERT_EQ(p->create("full.dat", key8_spec(100)), 0);
  }
  write_sequential(base + "/in.seq", 100000, 100);  // 10 MB: more than the disk takes
  Ran r = butil(base, {"-load", "in.seq", "full.dat"}, run);
  EXPECT_EQ(r.exit, 1) << r.out;
  EXPECT_NE(r.out.find("status 2 (I/O error)"), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("(\\d+) (?:of the \\d+ )?records (?:before it )?were loaded")))
      << r.out;
  int64_t claimed = std::stoll(m[1]);
  Ran stat = butil(base, {"-stat", "full.dat"}, run);
  ASSERT_TRUE(std::regex_search(stat.out, m, std::regex("Total Records = (\\d+)"))) << stat.out;
  EXPECT_EQ(std::stoll(m[1]), claimed) << r.out;
  auto p = program_of(run, base);
  p->call_null_data(kStop, "", 0, nullptr);
  EXPECT_TRUE(ended(manager));
}

TEST(Storage, AfterAKillButilClaimsNoMoreThanTheFileHolds) {
  std::string base = fresh_dir("killload");
  std::string run = base + "/run";
  int manager = own_manager(run);
  ASSERT_GT(manager, 0);
  {
    auto p = program_of(run, base);
    ASSERT_EQ(p->create("load.dat", key8_spec(40)), 0);
  }
  write_sequential(base + "/in.seq", 1000000, 40);
  std::string out = base + "/load.out";
  pid_t load = start_butil(base, {"-load", "in.seq", "load.dat"}, out, run);
  // The manager is killed as soon as a second batch is committed (butil has
  // heard of the first by then), in the middle of the next one.
  int64_t first = 0, seen = 0;
  for (int i = 0; i < 3000 && seen <= first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    seen = sqlite_count(base + "/load.dat");
    if (first == 0) first = seen;
  }
  ASSERT_GT(seen, first) << "no two batches were committed";
  ASSERT_EQ(kill(manager, SIGKILL), 0);
  Ran r = finish(load, out);
  EXPECT_EQ(r.exit, 1) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("(\\d+) records before it were loaded"))) << r.out;
  int64_t claimed = std::stoll(m[1]);
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("went away at record (\\d+) "))) << r.out;
  int64_t acknowledged = std::stoll(m[1]) - 1;

  // What a new manager finds in the file is at least what butil said.
  ASSERT_TRUE(ended(manager));
  manager = own_manager(run);
  ASSERT_GT(manager, 0);
  auto p = program_of(run, base);
  uint8_t pos[128] = {};
  ASSERT_EQ(p->open("load.dat", pos), 0);
  Result s = p->call(kStat, bytes(64), bytes(64), 0, pos);
  ASSERT_EQ(s.status, 0);
  uint32_t records = 0;
  std::memcpy(&records, s.data.data() + 6, 4);
  EXPECT_GE(int64_t(records), claimed) << r.out;
  EXPECT_LE(int64_t(records), acknowledged) << r.out;
  EXPECT_GE(claimed, first) << r.out;
  p->call_null_data(kStop, "", 0, nullptr);
  EXPECT_TRUE(ended(manager));
}

TEST(Storage, FilesOfAnotherSchemaAreRefused) {
  struct Case {
    const char* what;
    const char* sql;
    int status;
  } cases[] = {
      {"unchanged", "", 0},
      {"statistics of an operator's ANALYZE", "ANALYZE", 0},
      {"records a view over an endless query",
       "DROP TABLE rm_record; CREATE VIEW rm_record AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
       "SELECT x AS pos, x AS data, x AS k0 FROM c",
       kNotOurFile},
      {"a trigger", "CREATE TRIGGER t AFTER INSERT ON rm_record BEGIN SELECT 1; END", kNotOurFile},
      {"an extra column", "ALTER TABLE rm_record ADD COLUMN extra", kNotOurFile},
      {"a key's index dropped", "DROP INDEX rm_key_0", kNotOurFile},
      {"a key's index no longer unique", "DROP INDEX rm_key_0; CREATE INDEX rm_key_0 ON rm_record(k0)", kNotOurFile},
      {"another table", "CREATE TABLE other(x)", kNotOurFile},
      {"another view", "CREATE VIEW v AS SELECT 1", kNotOurFile},
      {"another application", "PRAGMA application_id = 1", kNotOurFile},
      {"another version", "PRAGMA user_version = 7", kNotOurFile},
  };
  for (const Case& c : cases) {
    std::string dir = fresh_dir("schema");
    Program p(dir);
    ASSERT_EQ(p.create("f.dat", key8_spec(16)), 0) << c.what;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir + "/f.dat").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << c.what << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    uint8_t pos[128] = {};
    EXPECT_EQ(p.open("f.dat", pos), c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(p.insert(pos, record(16, "12345678")), 0) << c.what;
      EXPECT_EQ(p.close(pos), 0) << c.what;
    }
  }
}

TEST(Storage, AProgramWithoutACurrentDirectoryNamesNoFile) {
  std::string dir = fresh_dir("nocwd");
  std::ofstream(dir + "/k.des") << "record=16 key=1 page=1024\nposition=1 length=8 type=string\n";
  std::string gone = dir + "/gone";
  std::string name = "NOCWD" + std::to_string(getpid()) + ".DAT";
  std::string bin = program_path("butil");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {{{"-create", name, dir + "/k.des"}}, {{"-stat", name}}};
  for (const Case& c : cases) {
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    std::string out = dir + "/out.txt";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(126);
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      std::vector<char*> argv{const_cast<char*>("butil")};
      for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(bin.c_str(), argv.data());
      _exit(127);
    }
    Ran r = finish(pid, out);
    EXPECT_EQ(r.exit, 1) << c.args[0] << ": " << r.out;
    EXPECT_NE(r.out.find("status 11 (invalid file name)"), std::string::npos) << c.args[0] << ": " << r.out;
    // Not made (nor looked for) where the manager itself runs.
    EXPECT_NE(access(("/" + name).c_str(), F_OK), 0) << c.args[0];
    unlink(("/" + name).c_str());
  }
}

TEST(Storage, ButilsMemoryDoesNotGrowWithTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine: peak memory says nothing here";
#else
  std::string dir = fresh_dir("memory");
  Program p(dir);
  struct Size {
    const char* name;
    int records;
    long load_kb = 0, save_kb = 0, recover_kb = 0;
  } sizes[] = {{"small", 1000}, {"large", 200000}};  // 0.2 MB and 41 MB of records
  for (Size& s : sizes) {
    std::string file = std::string(s.name) + ".dat", seq = std::string(s.name) + ".seq";
    ASSERT_EQ(p.create(file, key8_spec(200)), 0);
    write_sequential(dir + "/" + seq, s.records, 200);
    Ran load = butil(dir, {"-load", seq, file});
    ASSERT_EQ(load.exit, 0) << load.out;
    Ran save = butil(dir, {"-save", file, "saved-" + seq});
    ASSERT_EQ(save.exit, 0) << save.out;
    Ran recover = butil(dir, {"-recover", file, "recovered-" + seq});
    ASSERT_EQ(recover.exit, 0) << recover.out;
    EXPECT_EQ(slurp(dir + "/saved-" + seq), slurp(dir + "/" + seq));
    EXPECT_EQ(slurp(dir + "/recovered-" + seq), slurp(dir + "/" + seq));
    s.load_kb = load.max_rss_kb;
    s.save_kb = save.max_rss_kb;
    s.recover_kb = recover.max_rss_kb;
  }
  // The large file is 40 MB more; a reader that held it would show it.
  constexpr long kSlackKb = 8 * 1024;
  EXPECT_LT(sizes[1].load_kb, sizes[0].load_kb + kSlackKb) << sizes[0].load_kb << " KB for the small file";
  EXPECT_LT(sizes[1].save_kb, sizes[0].save_kb + kSlackKb) << sizes[0].save_kb << " KB for the small file";
  EXPECT_LT(sizes[1].recover_kb, sizes[0].recover_kb + kSlackKb) << sizes[0].recover_kb << " KB for the small file";
#endif
}

TEST(Storage, SaveGoesAlongTheKeyItIsGiven) {
  std::string dir = fresh_dir("savekey");
  Program p(dir);
  // Key 0: a unique 4-byte string; key 1: a 2-byte string with duplicates,
  // null when blank.
  ASSERT_EQ(p.create("k.dat", spec(8, 0, 2, {{1, 4, kExt, kString}, {5, 2, kExt | kDuplicates | kNullKey, kString, ' '}})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("k.dat", pos), 0);
  const char* rows[] = {"dddd", "bbbb", "aaaa", "cccc", "eeee"};
  const char* groups[] = {"zz", "yy", "  ", "zz", "xx"};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(p.insert(pos, record(8, std::string(rows[i]) + groups[i])), 0);
  ASSERT_EQ(p.close(pos), 0);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> order;
    std::string note;
  } cases[] = {
      {{"-save", "k.dat", "out.seq"}, {"aaaa", "bbbb", "cccc", "dddd", "eeee"}, ""},
      {{"-save", "k.dat", "out.seq", "/K:0"}, {"aaaa", "bbbb", "cccc", "dddd", "eeee"}, ""},
      {{"-save", "k.dat", "out.seq", "/k:1"}, {"eeee", "bbbb", "dddd", "cccc"},
       "k.dat holds 1 records more than key 1 orders"},
      {{"-recover", "k.dat", "out.seq"}, {"dddd", "bbbb", "aaaa", "cccc", "eeee"}, ""},
  };
  for (const Case& c : cases) {
    Ran r = butil(dir, c.args);
    ASSERT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(r.out.rfind(std::to_string(c.order.size()) + " records were saved to out.seq.\n", 0), 0u) << r.out;
    if (c.note.empty()) EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
    else EXPECT_NE(r.out.find(c.note), std::string::npos) << r.out;
    std::vector<std::string> records;
    std::string error;
    ASSERT_TRUE(parse_sequential(slurp(dir + "/out.seq"), records, error)) << error;
    std::vector<std::string> keys;
    for (const std::string& rec : records) keys.push_back(rec.substr(0, 4));
    EXPECT_EQ(keys, c.order) << c.args.back();
  }
  Ran bad = butil(dir, {"-save", "k.dat", "out.seq", "/K:x"});
  EXPECT_EQ(bad.exit, 2) << bad.out;
}

// The time bound of the manager's calls, on the storage itself: a statement
// past its deadline ends with an error, the file and its open transaction
// stay sound, and a commit is never cut short.
TEST(Storage, AStatementPastItsDeadlineIsCutOff) {
  std::string dir = fresh_dir("deadline");
  FileSpec spec;
  std::string raw = key8_spec(16);
  ASSERT_EQ(parse_spec(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), spec), kOk);
  ASSERT_EQ(RmFile::create(dir + "/d.dat", spec, false), kOk);
  RmFile f;
  ASSERT_EQ(f.open(dir + "/d.dat", false), kOk);
  ASSERT_TRUE(f.begin());
  std::vector<std::string> keys(1);
  std::vector<char> nulls(1, 0);
  constexpr int kRecords = 200000;
  for (int i = 0; i < kRecords; ++i) {
    std::string rec = record(16, std::to_string(10000000 + i));
    keys[0].clear();
    ASSERT_TRUE(encode_record_key(spec.keys[0], reinterpret_cast<const uint8_t*>(rec.data()), keys[0]));
    int64_t position = 0;
    ASSERT_EQ(f.insert(rec, keys, nulls, position), kOk);
  }
  btrieve::set_call_deadline(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(f.unique_values(0), -1) << "a scan of every key value went on past its deadline";
  EXPECT_FALSE(f.transaction_lost());
  EXPECT_TRUE(f.commit()) << "the commit was cut short";
  btrieve::set_call_deadline(std::chrono::milliseconds(0));
  EXPECT_EQ(f.unique_values(0), kRecords);
  EXPECT_EQ(f.count(), kRecords);
}

// The manager keeps one read transaction across a program's reads: an
// outside writer beside it neither fails nor waits, an outside checkpoint
// gets through, and what the writer committed soon shows through the manager.
TEST(Storage, ReadsInProgressNeverHoldUpAnOutsideWriter) {
  std::string dir = fresh_dir("reading");
  {
    Program p(dir);
    ASSERT_EQ(p.create("shared.dat", key8_spec(16)), 0);
    uint8_t pos[128] = {};
    ASSERT_EQ(p.open("shared.dat", pos), 0);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(p.insert(pos, record(16, std::to_string(10000000 + i) + "old")), 0);
    ASSERT_EQ(p.close(pos), 0);
  }
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    Program q(dir);
    uint8_t pos[128] = {};
    if (q.open("shared.dat", pos) != 0) return;
    for (int round = 0; round < 100000 && !stop; ++round) {
      for (Result r = q.call(kGetFirst, bytes(16), bytes(8), 0, pos); r.status == 0 && !stop;
           r = q.call(kGetNext, bytes(16), bytes(8), 0, pos))
        ++reads;
    }
    q.close(pos);
  });
  while (reads < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir + "/shared.dat").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  for (int i = 0; i < 20; ++i) {  // no busy handler: any wait would be a failure
    std::string sql = "BEGIN IMMEDIATE; UPDATE rm_record SET data = X'" + std::string("3130303030303030") +
                      "6E6577" + std::string(10, '0') + "' WHERE pos = 1; COMMIT";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << "outside commit " << i << ": " << sqlite3_errmsg(db);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 0) << "the checkpoint was kept waiting by the manager's reads";
  sqlite3_finalize(st);
  sqlite3_close(db);

  Program p(dir);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("shared.dat", pos), 0);
  std::string seen;
  for (int i = 0; i < 400 && seen != "new"; ++i) {
    seen = p.call(kGetEqual, bytes(16), "10000000", 0, pos).data.substr(8, 3);
    if (seen != "new") std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(seen, "new") << "the outside write never showed through the manager";
  stop = true;
  reader.join();
  EXPECT_EQ(p.close(pos), 0);
}

// A run of reads shares one read transaction, yet what another process
// commits shows at the very next call, whichever read it is.
TEST(Storage, AnOutsideCommitShowsAtTheVeryNextRead) {
  std::string dir = fresh_dir("fresh");
  Program p(dir);
  ASSERT_EQ(p.create("fresh.dat", key8_spec(16)), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("fresh.dat", pos), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p.insert(pos, record(16, std::to_string(10000000 + i) + "old")), 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir + "/fresh.dat").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE rm_record SET data = ?1 WHERE pos = 1", -1, &st, nullptr), SQLITE_OK);
  struct Read {
    const char* what;
    int op;
    std::string key;
  };
  const Read reads[] = {{"get-equal", kGetEqual, "10000000"}, {"get-first", kGetFirst, bytes(8)},
                        {"step-first", kStepFirst, bytes(8)}};
  for (int round = 0; round < 4; ++round) {
    for (const Read& r : reads) {
      // Reads in a row: the manager's read transaction is open.
      for (int i = 0; i < 3; ++i) ASSERT_EQ(p.call(r.op, bytes(16), r.key, 0, pos).status, 0);
      std::string tag = "r" + std::to_string(round) + r.what[4];
      std::string data = record(16, "10000000" + tag);
      sqlite3_bind_blob(st, 1, data.data(), int(data.size()), SQLITE_STATIC);
      ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
      sqlite3_reset(st);
      EXPECT_EQ(p.call(r.op, bytes(16), r.key, 0, pos).data.substr(8, 3), tag)
          << r.what << " after the outside commit of round " << round;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(p.close(pos), 0);
}

}  // namespace
