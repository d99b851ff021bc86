// Two managers on one PostgreSQL database, as two machines of one host run
// them: each has its own runtime directory and its own copy of the host
// directory (mounted in another place), and both must behave as one manager.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
      eventually([&] { return kill(pid[m], 0) != 0; });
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
  std::string conninfo;
  std::string host[2], run[2];
  int pid[2] = {-1, -1};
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
