// Two managers on one PostgreSQL database, as two machines of one host run
// them: each has its own runtime directory and its own copy of the host
// directory (mounted in another place), and both must behave as one manager.
#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "pgcluster.h"
#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

constexpr uint16_t kExt = kExtendedType;
constexpr int kSingleWait = 100, kSingleNoWait = 200;

// Record of 16 bytes, key 0 = 8-byte string at 1, unique and modifiable.
std::string file_spec() { return spec(16, 0, 1, {{1, 8, kExt | kModifiable, kString}}); }
std::string rec(const std::string& key, const std::string& rest = "payload!") { return record(16, key + rest); }
std::string key_of(int i) {
  std::string digits = std::to_string(i % 100000);
  return "key" + std::string(5 - digits.size(), '0') + digits;
}

// Waits until `ok()` holds, up to 15 s (a killed manager's session ends
// when its server notices).
template <typename F>
bool eventually(F ok) {
  for (int i = 0; i < 750; ++i) {
    if (ok()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

struct TwoManagers : ::testing::Test {
  void SetUp() override {
    PgCluster* c = cluster();
    ASSERT_NE(c, nullptr);
    std::string error;
    static int n = 0;
    conninfo = c->new_database("two_" + std::to_string(getpid()) + "_" + std::to_string(++n), error);
    ASSERT_FALSE(conninfo.empty()) << error;
    for (int m = 0; m < 2; ++m) {
      host[m] = fresh_dir(m ? "machine-b" : "machine-a");
      ASSERT_EQ(mkdir((host[m] + "/DATA").c_str(), 0755), 0);
      run[m] = host[m] + "-run";
      ASSERT_EQ(mkdir(run[m].c_str(), 0700), 0);
      pid[m] = start_manager(run[m], {"--store=" + conninfo, "--root=" + host[m]});
      ASSERT_GT(pid[m], 0) << "manager " << m << " did not start";
    }
  }
  void TearDown() override {
    for (int m = 0; m < 2; ++m) {
      if (pid[m] <= 0) continue;
      kill(pid[m], SIGTERM);
      if (foreground[m]) waitpid(pid[m], nullptr, 0);
      else eventually([&] { return kill(pid[m], 0) != 0; });
    }
  }
  // A program of machine `m`, working in its host's DATA directory.
  std::unique_ptr<Program> program(int m) {
    setenv("XDG_RUNTIME_DIR", run[m].c_str(), 1);
    auto p = std::make_unique<Program>(host[m] + "/DATA");
    setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    return p;
  }
  // Creates FILES.DAT through machine A with `records` records.
  void make_file(int records) {
    auto a = program(0);
    ASSERT_EQ(a->create("FILES.DAT", file_spec()), 0);
    uint8_t pos[128] = {};
    ASSERT_EQ(a->open("FILES.DAT", pos), 0);
    for (int i = 0; i < records; ++i) ASSERT_EQ(a->insert(pos, rec(key_of(i))), 0);
    ASSERT_EQ(a->close(pos), 0);
  }
  // Manager `m` again, in the foreground with its log into `log`.
  void restart_logging(int m, const std::string& log) {
    kill(pid[m], SIGTERM);
    ASSERT_TRUE(eventually([&] { return kill(pid[m], 0) != 0; }));
    std::string socket = run[m] + "/btrieve/socket";
    unlink(socket.c_str());
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      setenv("XDG_RUNTIME_DIR", run[m].c_str(), 1);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::string store = "--store=" + conninfo, root = "--root=" + host[m];
      execl(program_path("btrieve").c_str(), "btrieve", "--foreground", "/P:2048", store.c_str(), root.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    pid[m] = child;
    foreground[m] = true;
    struct stat st {};
    ASSERT_TRUE(eventually([&] { return stat(socket.c_str(), &st) == 0; })) << "the manager did not start";
  }
  // A session of the test's own on the database; `sql` run on it.
  PGresult* outside(const std::string& sql) {
    if (!db) db = PQconnectdb(conninfo.c_str());
    return PQexec(db, sql.c_str());
  }
  bool outside_ok(const std::string& sql) {
    PGresult* r = outside(sql);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(db);
    PQclear(r);
    return ok;
  }
  // Ends every session of the managers on the database.
  void terminate_managers() {
    ASSERT_TRUE(outside_ok("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
  }
  // The record table of FILES.DAT.
  std::string files_table() {
    PGresult* r = outside("SELECT id FROM rm_file WHERE name = 'data/files.dat'");
    std::string table = PQntuples(r) == 1 ? std::string("rm_record_") + PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    return table;
  }
  // Waits up to 5 s for a notice on the test's own session (LISTEN first).
  bool noticed() {
    for (int i = 0; i < 250; ++i) {
      PQconsumeInput(db);
      bool got = false;
      while (PGnotify* n = PQnotifies(db)) {
        got = true;
        PQfreemem(n);
      }
      if (got) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static std::string read_log(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string conninfo;
  std::string host[2], run[2];
  int pid[2] = {-1, -1};
  bool foreground[2] = {false, false};
  PGconn* db = nullptr;
  ~TwoManagers() override {
    if (db) PQfinish(db);
    for (int m = 0; m < 2; ++m)
      if (foreground[m]) waitpid(pid[m], nullptr, WNOHANG);
  }
};

TEST_F(TwoManagers, OneFileUnderBothHostDirectoriesReadAtOnce) {
  make_file(0);
  auto a = program(0);
  auto b = program(1);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("files.dat", pa), 0);
  ASSERT_EQ(b->open("Files.Dat", pb), 0) << "the same name below the other machine's host directory";
  ASSERT_EQ(a->insert(pa, rec("alpha   ")), 0);
  Result got = b->call(kGetEqual, bytes(16), "alpha   ", 0, pb);
  EXPECT_EQ(got.status, 0) << "inserted through A, read through B at once";
  EXPECT_EQ(got.data, rec("alpha   "));
  // Update through B, read through A; positions are the same through both.
  ASSERT_EQ(b->call(kUpdate, rec("alpha   ", "changed!"), bytes(8), 0, pb).status, 0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), "alpha   ", 0, pa).data, rec("alpha   ", "changed!"));
  EXPECT_EQ(a->call(kGetPosition, bytes(4), "", 0, pa).data, b->call(kGetPosition, bytes(4), "", 0, pb).data);
  // The same specification and counts through both.
  EXPECT_EQ(a->call(kStat, bytes(64), bytes(64), 0, pa).data, b->call(kStat, bytes(64), bytes(64), 0, pb).data);
  // A name outside the host directory is refused, with or without "..".
  uint8_t px[128] = {};
  EXPECT_EQ(b->open("../../machine-a-1/DATA/FILES.DAT", px), kInvalidFileName);
  EXPECT_EQ(b->open("/etc/passwd", px), kInvalidFileName);
  EXPECT_EQ(b->create("../../outside.dat", file_spec()), kInvalidFileName);
  EXPECT_EQ(b->create("../inside.dat", file_spec()), 0) << "the host directory itself holds files";
}

TEST_F(TwoManagers, AUniqueKeyThroughBothAtOnceSucceedsOnce) {
  make_file(0);
  constexpr int kKeys = 300;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::string out[2];
  pid_t child[2];
  for (int m = 0; m < 2; ++m) {
    out[m] = host[m] + "/statuses";
    child[m] = spawn([&, m] {
      auto p = program(m);
      uint8_t pos[128] = {};
      if (p->open("FILES.DAT", pos)) return 1;
      char c;
      if (read(go[0], &c, 1) != 1) return 2;  // both start together
      std::ofstream o(out[m]);
      for (int i = 0; i < kKeys; ++i) o << p->insert(pos, rec(key_of(i), m ? "from B  " : "from A  ")) << "\n";
      return 0;
    });
  }
  ASSERT_EQ(write(go[1], "gg", 2), 2);
  for (pid_t c : child) EXPECT_EQ(exit_code(c), 0);
  close(go[0]);
  close(go[1]);
  std::ifstream in[2] = {std::ifstream(out[0]), std::ifstream(out[1])};
  int won[2] = {0, 0};
  for (int i = 0; i < kKeys; ++i) {
    int s[2] = {-1, -1};
    in[0] >> s[0];
    in[1] >> s[1];
    EXPECT_TRUE((s[0] == 0 && s[1] == kDuplicateKey) || (s[0] == kDuplicateKey && s[1] == 0))
        << key_of(i) << ": A " << s[0] << ", B " << s[1];
    won[0] += s[0] == 0;
    won[1] += s[1] == 0;
  }
  auto a = program(0);
  uint8_t pos[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pos), 0);
  Result st = a->call(kStat, bytes(64), bytes(64), 0, pos);
  uint32_t records = 0;
  std::memcpy(&records, st.data.data() + 6, 4);
  EXPECT_EQ(records, uint32_t(kKeys));
  EXPECT_EQ(won[0] + won[1], kKeys);
}

TEST_F(TwoManagers, RecordAndFileLocksAreSeenThroughTheOther) {
  make_file(3);
  auto a = program(0);
  auto b = program(1);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);

  // A record lock through A.
  ASSERT_EQ(a->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pa).status, 0);
  EXPECT_EQ(b->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pb).status, kRecordInUse);
  EXPECT_EQ(b->call(kGetEqual + kSingleWait, bytes(16), key_of(1), 0, pb).status, kRecordInUse)
      << "a wait on another manager's lock is answered at once";
  ASSERT_EQ(b->call(kGetEqual, bytes(16), key_of(1), 0, pb).status, 0) << "reading without a lock goes on";
  EXPECT_EQ(b->call(kUpdate, rec(key_of(1), "by B    "), bytes(8), 0, pb).status, kRecordInUse);
  EXPECT_EQ(b->call_null_data(kDelete, bytes(8), 0, pb).status, kRecordInUse);
  EXPECT_EQ(b->call(kGetEqual + kSingleNoWait, bytes(16), key_of(2), 0, pb).status, 0) << "another record is free";
  ASSERT_EQ(a->call_null_data(kUnlock, "", 0, pa).status, 0);
  EXPECT_EQ(b->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pb).status, 0) << "free once A unlocks";
  EXPECT_EQ(a->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pa).status, kRecordInUse);
  ASSERT_EQ(b->close(pb), 0);  // closing frees B's lock
  EXPECT_EQ(a->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pa).status, 0);

  // An exclusive open through one keeps the other out, and the other way round.
  uint8_t pe[128] = {};
  EXPECT_EQ(b->open("FILES.DAT", pe, -4), kFileInUse) << "A has it open";
  ASSERT_EQ(a->close(pa), 0);
  ASSERT_EQ(b->open("FILES.DAT", pe, -4), 0);
  EXPECT_EQ(a->open("FILES.DAT", pa), kFileInUse);
  EXPECT_EQ(a->open("FILES.DAT", pa, -2), kFileInUse) << "read-only as well";
  EXPECT_EQ(a->create("FILES.DAT", file_spec()), kFileInUse) << "nor replaced while open elsewhere";
  ASSERT_EQ(b->close(pe), 0);
  EXPECT_EQ(a->open("FILES.DAT", pa), 0);
}

TEST_F(TwoManagers, ATransactionIsInvisibleToTheOtherUntilItEnds) {
  make_file(1);
  auto a = program(0);
  auto b = program(1);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "ended" : "aborted");
    ASSERT_EQ(a->call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
    ASSERT_EQ(a->insert(pa, rec("intxn   ")), 0);
    ASSERT_EQ(a->call(kGetEqual, bytes(16), key_of(0), 0, pa).status, 0);
    ASSERT_EQ(a->call(kUpdate, rec(key_of(0), "in txn  "), bytes(8), 0, pa).status, 0);
    EXPECT_EQ(b->call(kGetEqual, bytes(16), "intxn   ", 0, pb).status, kKeyNotFound);
    EXPECT_EQ(b->call(kGetEqual, bytes(16), key_of(0), 0, pb).data, rec(key_of(0))) << "B sees the record before";
    EXPECT_EQ(b->insert(pb, rec("byb     ")), kFileInUse) << "B's writes wait for A's transaction";
    EXPECT_EQ(b->call(kUpdate, rec(key_of(0), "by B    "), bytes(8), 0, pb).status, kFileInUse);
    uint8_t none[128] = {};
    ASSERT_EQ(b->call_null_data(kBeginTransaction, "", 0, none).status, 0);
    EXPECT_EQ(b->insert(pb, rec("byb     ")), kFileInUse) << "nor can B's own transaction write";
    ASSERT_EQ(b->call_null_data(kAbortTransaction, "", 0, none).status, 0);
    ASSERT_EQ(a->call_null_data(commit ? kEndTransaction : kAbortTransaction, "", 0, nullptr).status, 0);
    EXPECT_EQ(b->call(kGetEqual, bytes(16), "intxn   ", 0, pb).status, commit ? 0 : kKeyNotFound);
    EXPECT_EQ(b->call(kGetEqual, bytes(16), key_of(0), 0, pb).data, rec(key_of(0), commit ? "in txn  " : "payload!"));
    EXPECT_EQ(b->insert(pb, rec(commit ? "byb2    " : "byb1    ")), 0) << "B writes once it ended";
  }
}

TEST_F(TwoManagers, KillLosesNothingAcknowledgedAndFreesLocks) {
  make_file(1);
  // A program on A: takes a lock, then inserts in normal mode and tells
  // every acknowledged insert, until its manager is killed.
  int acks[2];
  ASSERT_EQ(pipe(acks), 0);
  pid_t writer = spawn([&] {
    close(acks[0]);
    auto p = program(0);
    uint8_t pos[128] = {}, locked[128] = {};
    if (p->open("FILES.DAT", pos) || p->open("FILES.DAT", locked)) return 1;
    if (p->call(kGetEqual + kSingleNoWait, bytes(16), key_of(0), 0, locked).status != 0) return 2;
    for (int i = 1; i < 1000000; ++i) {
      if (p->insert(pos, rec(key_of(i))) != 0) return 0;  // the manager is gone
      int32_t n = i;
      if (write(acks[1], &n, 4) != 4) return 3;
    }
    return 0;
  });
  close(acks[1]);
  int32_t last = 0, n = 0;
  while (last < 2000 && read(acks[0], &n, 4) == 4) last = n;
  ASSERT_EQ(kill(pid[0], SIGKILL), 0);
  while (read(acks[0], &n, 4) == 4) last = n;  // acknowledged before the kill took
  close(acks[0]);
  EXPECT_EQ(exit_code(writer), 0);
  pid[0] = -1;

  auto b = program(1);
  uint8_t pb[128] = {};
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  for (int i = 1; i <= last; ++i) {
    Result r = b->call(kGetEqual, bytes(16), key_of(i), 0, pb);
    ASSERT_EQ(r.status, 0) << "acknowledged insert " << i << " of " << last << " is lost";
  }
  EXPECT_TRUE(eventually([&] { return b->call(kGetEqual + kSingleNoWait, bytes(16), key_of(0), 0, pb).status == 0; }))
      << "the killed manager's record lock is freed";
  ASSERT_EQ(b->close(pb), 0);
  EXPECT_TRUE(eventually([&] { return b->open("FILES.DAT", pb, -4) == 0; })) << "and its hold on the file";
}

TEST_F(TwoManagers, AKilledManagersTransactionIsUndone) {
  make_file(1);
  auto a = program(0);
  auto b = program(1);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  ASSERT_EQ(a->call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
  ASSERT_EQ(a->insert(pa, rec("unsaved ")), 0);
  ASSERT_EQ(b->insert(pb, rec("blocked ")), kFileInUse);
  ASSERT_EQ(kill(pid[0], SIGKILL), 0);
  pid[0] = -1;
  EXPECT_TRUE(eventually([&] { return b->insert(pb, rec("after   ")) == 0; }));
  EXPECT_EQ(b->call(kGetEqual, bytes(16), "unsaved ", 0, pb).status, kKeyNotFound);
}

// Read-ahead along a key in A does not hide what B writes: each case walks
// two records from `from` through A (the second comes from what A read
// ahead), B writes just beyond, and A's next step must show it once the
// database has sent the write's notice (the test's own session hears it;
// before that, A may answer from what it read ahead: see the README).
TEST_F(TwoManagers, ReadAheadShowsTheOthersNoticedWrites) {
  auto a = program(0);
  ASSERT_EQ(a->create("FILES.DAT", file_spec()), 0);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(a->insert(pa, rec(key_of(i * 10))), 0);
  auto b = program(1);
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  std::string table = files_table();
  ASSERT_FALSE(table.empty());
  ASSERT_TRUE(outside_ok("LISTEN " + table));
  enum What { kInserted, kDeleted, kUpdated };
  struct Case {
    const char* name;
    bool forward;
    int from;
    What what;
    int target;    // the record B writes
    int expected;  // what A's next step reads
    const char* rest;
  } cases[] = {
      {"insert ahead", true, 0, kInserted, 25, 25, "from B  "},
      {"delete ahead", true, 100, kDeleted, 130, 140, "payload!"},
      {"update ahead", true, 200, kUpdated, 230, 230, "changed!"},
      {"insert behind", false, 300, kInserted, 275, 275, "from B  "},
      {"delete behind", false, 390, kDeleted, 360, 350, "payload!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int step = c.forward ? 10 : -10;
    int op = c.forward ? kGetNext : kGetPrevious;
    ASSERT_EQ(a->call(kGetEqual, bytes(16), key_of(c.from), 0, pa).status, 0);
    for (int k = 1; k <= 2; ++k) {
      Result r = a->call(op, bytes(16), key_of(c.from), 0, pa);
      ASSERT_EQ(r.status, 0);
      ASSERT_EQ(r.data, rec(key_of(c.from + k * step)));
    }
    if (c.what == kInserted) {
      ASSERT_EQ(b->insert(pb, rec(key_of(c.target), c.rest)), 0);
    } else {
      ASSERT_EQ(b->call(kGetEqual, bytes(16), key_of(c.target), 0, pb).status, 0);
      if (c.what == kDeleted) ASSERT_EQ(b->call_null_data(kDelete, bytes(8), 0, pb).status, 0);
      else ASSERT_EQ(b->call(kUpdate, rec(key_of(c.target), c.rest), bytes(8), 0, pb).status, 0);
    }
    ASSERT_TRUE(noticed()) << "no notice of B's write";
    // The same notice to A's manager goes its own way: time for it to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Result got = a->call(op, bytes(16), key_of(c.from), 0, pa);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.data, rec(key_of(c.expected), c.rest));
  }
}

// A long walk through read-ahead (runs of growing length, the next asked
// for while one is served) gives every record once and in order, both ways,
// with B's insert and delete far ahead of A's place seen when A gets there.
TEST_F(TwoManagers, ReadAheadWalksEveryRecordInOrderBothWays) {
  constexpr int kRecords = 3000;
  make_file(0);
  auto a = program(0);
  auto b = program(1);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa, -1), 0);
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(a->insert(pa, rec(key_of(2 * i))), 0);
  ASSERT_EQ(a->close(pa), 0);
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  std::vector<int> expected;
  for (int i = 0; i < kRecords; ++i)
    if (i != 2400) expected.push_back(2 * i);
  expected.insert(std::find(expected.begin(), expected.end(), 2 * 2500), 2 * 2499 + 1);
  std::vector<int> seen;
  Result r = a->call(kGetFirst, bytes(16), bytes(8), 0, pa);
  while (r.status == 0) {
    seen.push_back(std::stoi(r.data.substr(3, 5)));
    if (seen.size() == 1500) {
      ASSERT_EQ(b->insert(pb, rec(key_of(2 * 2499 + 1))), 0);
      ASSERT_EQ(b->call(kGetEqual, bytes(16), key_of(2 * 2400), 0, pb).status, 0);
      ASSERT_EQ(b->call_null_data(kDelete, bytes(8), 0, pb).status, 0);
    }
    r = a->call(kGetNext, bytes(16), bytes(8), 0, pa);
  }
  EXPECT_EQ(r.status, kEndOfFile);
  EXPECT_EQ(seen, expected);
  seen.clear();
  r = a->call(kGetLast, bytes(16), bytes(8), 0, pa);
  while (r.status == 0) {
    seen.push_back(std::stoi(r.data.substr(3, 5)));
    r = a->call(kGetPrevious, bytes(16), bytes(8), 0, pa);
  }
  EXPECT_EQ(r.status, kEndOfFile);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

// A statement that waits on the database ends at the call's deadline, like
// any call: status 2 after 5 s for the whole call however many statements
// it has, and the file goes on once the wait is over.
TEST_F(TwoManagers, AWaitOnTheDatabaseEndsAtTheCallsDeadline) {
  make_file(3);
  auto a = program(0);
  uint8_t pa[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  std::string table = files_table();
  ASSERT_FALSE(table.empty());
  ASSERT_TRUE(outside_ok("BEGIN"));
  ASSERT_TRUE(outside_ok("LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"));
  // The stat runs a statement per key and one to count, each of them waiting.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a->call(kStat, bytes(64), bytes(64), 0, pa).status, kIoError);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 4.5);
  EXPECT_LT(took, 7.0) << "the wait outlasted the call's deadline";
  ASSERT_TRUE(outside_ok("ROLLBACK"));
  EXPECT_EQ(a->call(kStat, bytes(64), bytes(64), 0, pa).status, 0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(1), 0, pa).status, 0);
  EXPECT_EQ(a->insert(pa, rec("after   ")), 0);
}

// A manager whose sessions the database ends: a call that finds out
// answers 2 and the log says so; later calls go on, on a new connection,
// except in the transaction that was lost with the old one, which is never
// carried on: the file takes no write until it is opened again.
TEST_F(TwoManagers, AKilledConnectionIsAnsweredThenReplaced) {
  make_file(3);
  std::string log = host[0] + "-log";
  ASSERT_NO_FATAL_FAILURE(restart_logging(0, log));
  auto a = program(0);
  uint8_t pa[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(a->call(kGetEqual, bytes(16), key_of(0), 0, pa).status, 0);
  ASSERT_NO_FATAL_FAILURE(terminate_managers());
  // The manager finds out at this call, or between calls (it looks at its
  // idle connections) and then serves the call on a new one.
  Result first = a->call(kGetEqual, bytes(16), key_of(1), 0, pa);
  EXPECT_TRUE(first.status == kIoError || (first.status == 0 && first.data == rec(key_of(1)))) << first.status;
  EXPECT_NE(read_log(log).find("btrieve: lost the connection to the database for data/files.dat: "), std::string::npos)
      << read_log(log);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(1), 0, pa).status, 0) << "a new connection";
  EXPECT_NE(read_log(log).find("btrieve: connected to the database again for data/files.dat\n"), std::string::npos);

  ASSERT_EQ(a->call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
  ASSERT_EQ(a->insert(pa, rec("intxn   ")), 0);
  ASSERT_NO_FATAL_FAILURE(terminate_managers());
  EXPECT_EQ(a->insert(pa, rec("intxn2  ")), kIoError);
  EXPECT_EQ(a->insert(pa, rec("intxn3  ")), kIoError) << "the lost transaction is not carried on";
  EXPECT_EQ(a->call_null_data(kEndTransaction, "", 0, nullptr).status, kIoError);
  EXPECT_EQ(a->insert(pa, rec("after   ")), kIoError) << "no write until the file is opened again";
  EXPECT_EQ(a->close(pa), kIoError) << "its acknowledged insert was lost";
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), "intxn   ", 0, pa).status, kKeyNotFound);
  EXPECT_EQ(a->insert(pa, rec("after   ")), 0);
  auto b = program(1);
  uint8_t pb[128] = {};
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  EXPECT_EQ(b->call(kGetEqual, bytes(16), "after   ", 0, pb).status, 0);
}

// The server process of A's file stops answering (stopped by a signal): the
// call ends at its deadline with status 2 (the cancel is not answered, so
// the connection is given up half a second later), and once the process
// goes on the next call runs on a new connection.
TEST_F(TwoManagers, AStoppedServerProcessIsGivenUpAtTheDeadline) {
  make_file(3);
  auto a = program(0);
  uint8_t pa[128] = {};
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(a->call(kGetEqual, bytes(16), key_of(0), 0, pa).status, 0);
  PGresult* r = outside("SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
                        "AND pid <> pg_backend_pid() AND query LIKE '%FROM rm_record_%'");
  ASSERT_EQ(PQntuples(r), 1) << PQerrorMessage(db);
  pid_t backend = std::atoi(PQgetvalue(r, 0, 0));
  PQclear(r);
  ASSERT_EQ(kill(backend, SIGSTOP), 0);
  auto start = std::chrono::steady_clock::now();
  int status = a->call(kGetEqual, bytes(16), key_of(1), 0, pa).status;
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kill(backend, SIGCONT);
  EXPECT_EQ(status, kIoError);
  EXPECT_GE(took, 4.5);
  EXPECT_LT(took, 7.0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(1), 0, pa).status, 0) << "a new connection";
  EXPECT_EQ(a->insert(pa, rec("after   ")), 0);
}

// The database server stops: calls are answered 2 at once (no call hangs),
// opens as well; once it is back the manager goes on on a new connection,
// except with a file whose record lock lapsed meanwhile: that one answers 2
// until it is opened again.
TEST_F(TwoManagers, AServerRestartIsAnsweredThenReconnected) {
  make_file(3);
  auto a = program(0);
  uint8_t pa[128] = {}, pl[128] = {}, other[128] = {};
  ASSERT_EQ(a->create("OTHER.DAT", file_spec()), 0);
  ASSERT_EQ(a->open("FILES.DAT", pa), 0);
  ASSERT_EQ(a->open("OTHER.DAT", pl), 0);
  ASSERT_EQ(a->insert(pl, rec(key_of(1))), 0);
  ASSERT_EQ(a->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pl).status, 0);
  ASSERT_TRUE(cluster()->shut_down());
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(2), 0, pa).status, kIoError);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(2), 0, pa).status, kIoError) << "still down";
  uint8_t third[128] = {};
  EXPECT_EQ(a->open("FILES.DAT", third), 0) << "open already: nothing to ask the database";
  EXPECT_EQ(a->create("NEW.DAT", file_spec()), kCreateIoError);
  EXPECT_EQ(a->insert(pa, rec("down    ")), kIoError);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  std::string error;
  ASSERT_TRUE(cluster()->start_again(error)) << error;
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(2), 0, pa).status, 0);
  EXPECT_EQ(a->insert(pa, rec("back    ")), 0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(1), 0, pl).status, kIoError) << "its lock lapsed";
  auto b = program(1);
  uint8_t pb[128] = {};
  ASSERT_EQ(b->open("OTHER.DAT", pb), 0);
  EXPECT_EQ(b->call(kGetEqual + kSingleNoWait, bytes(16), key_of(1), 0, pb).status, 0) << "A's lock is gone";
  EXPECT_EQ(a->call(kGetEqual, bytes(16), "down    ", 0, pa).status, kKeyNotFound);
  ASSERT_EQ(a->close(pl), 0);
  ASSERT_EQ(a->open("OTHER.DAT", other), 0);
  EXPECT_EQ(a->call(kGetEqual, bytes(16), key_of(1), 0, other).status, 0) << "opened again, it goes on";
}

// An accelerated load into an empty file through A answers its inserts from
// what it holds; B's inserts of the same keys meanwhile wait for A to step
// aside and are refused (5) or stored, never both and never 85.
TEST_F(TwoManagers, ABulkLoadStepsAsideForTheOthersInserts) {
  make_file(0);
  constexpr int kKeys = 4000, kAlone = 1500;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::string out[2] = {host[0] + "/statuses", host[1] + "/statuses"};
  pid_t loader = spawn([&] {
    auto p = program(0);
    uint8_t pos[128] = {};
    if (p->open("FILES.DAT", pos, -1)) return 1;
    std::ofstream o(out[0]);
    for (int i = 0; i < kKeys; ++i) {
      o << p->insert(pos, rec(key_of(i), "from A  ")) << "\n";
      if (i + 1 == kAlone && write(go[1], "g", 1) != 1) return 2;
    }
    return p->close(pos) ? 3 : 0;
  });
  pid_t other = spawn([&] {
    auto p = program(1);
    uint8_t pos[128] = {};
    if (p->open("FILES.DAT", pos)) return 1;
    char c;
    if (read(go[0], &c, 1) != 1) return 2;  // A has loaded the first keys
    std::ofstream o(out[1]);
    for (int i = 0; i < kKeys; ++i) o << p->insert(pos, rec(key_of(i), "from B  ")) << "\n";
    return 0;
  });
  EXPECT_EQ(exit_code(loader), 0);
  EXPECT_EQ(exit_code(other), 0);
  close(go[0]);
  close(go[1]);
  std::ifstream in[2] = {std::ifstream(out[0]), std::ifstream(out[1])};
  int won[2] = {0, 0};
  for (int i = 0; i < kKeys; ++i) {
    int st[2] = {-1, -1};
    in[0] >> st[0];
    in[1] >> st[1];
    ASSERT_TRUE((st[0] == 0 && st[1] == kDuplicateKey) || (st[0] == kDuplicateKey && st[1] == 0))
        << key_of(i) << ": A " << st[0] << ", B " << st[1];
    if (i < kAlone) {
      ASSERT_EQ(st[0], 0) << key_of(i) << " was A's alone";
    }
    won[0] += st[0] == 0;
    won[1] += st[1] == 0;
  }
  EXPECT_EQ(won[0] + won[1], kKeys);
  auto b = program(1);
  uint8_t pb[128] = {};
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  for (int i = 0; i < kKeys; i += 97) {
    Result r = b->call(kGetEqual, bytes(16), key_of(i), 0, pb);
    ASSERT_EQ(r.status, 0) << key_of(i);
    EXPECT_TRUE(r.data == rec(key_of(i), "from A  ") || r.data == rec(key_of(i), "from B  ")) << key_of(i);
  }
  Result st = b->call(kStat, bytes(64), bytes(64), 0, pb);
  uint32_t records = 0;
  std::memcpy(&records, st.data.data() + 6, 4);
  EXPECT_EQ(records, uint32_t(kKeys));
}

// A normal-mode insert into a file that another program of the same manager
// is loading in bulk is committed before it is answered.
TEST_F(TwoManagers, KillLosesNoNormalInsertBesideABulkLoad) {
  make_file(0);
  int started[2], acks[2];
  ASSERT_EQ(pipe(started), 0);
  ASSERT_EQ(pipe(acks), 0);
  pid_t loader = spawn([&] {
    auto p = program(0);
    uint8_t pos[128] = {};
    if (p->open("FILES.DAT", pos, -1)) return 1;
    for (int i = 0; i < 90000; ++i) {
      if (p->insert(pos, rec("blk" + key_of(i).substr(3))) != 0) return 0;  // the manager is gone
      if (i == 200 && write(started[1], "s", 1) != 1) return 2;
    }
    return 0;
  });
  char c;
  ASSERT_EQ(read(started[0], &c, 1), 1);
  pid_t writer = spawn([&] {
    close(acks[0]);
    auto p = program(0);
    uint8_t pos[128] = {};
    if (p->open("FILES.DAT", pos)) return 1;
    for (int i = 0; i < 90000; ++i) {
      if (p->insert(pos, rec(key_of(i))) != 0) return 0;
      int32_t n = i;
      if (write(acks[1], &n, 4) != 4) return 3;
    }
    return 0;
  });
  close(acks[1]);
  int32_t last = -1, n = 0;
  while (last < 1500 && read(acks[0], &n, 4) == 4) last = n;
  ASSERT_EQ(kill(pid[0], SIGKILL), 0);
  while (read(acks[0], &n, 4) == 4) last = n;
  close(acks[0]);
  EXPECT_EQ(exit_code(writer), 0);
  EXPECT_EQ(exit_code(loader), 0);
  pid[0] = -1;
  auto b = program(1);
  uint8_t pb[128] = {};
  ASSERT_EQ(b->open("FILES.DAT", pb), 0);
  for (int i = 0; i <= last; ++i)
    ASSERT_EQ(b->call(kGetEqual, bytes(16), key_of(i), 0, pb).status, 0)
        << "acknowledged normal-mode insert " << i << " of " << last << " is lost";
}

}  // namespace
