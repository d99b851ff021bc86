// Several programs at once: record locks between programs, two programs
// inserting into one file, and a manager killed with SIGKILL in the middle
// of an accelerated load. Each program here is its own process.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// Lets several programs work on the same files and checks what each may see or change. A child
// made with spawn() counts its failed checks and returns the result, which the parent reads with
// exit_code(), 0 meaning success. Pipes tell the parent how far a child has come, and short sleeps
// give a call time to start waiting. Lock biases are added to the operation: 100 waits for one
// record, 200 refuses at once, and 400 holds several records without waiting.
constexpr uint16_t kExt = kExtendedType;


// Program a holds the locks throughout, and each child opens the file as a new program to test
// them.
TEST(Programs, SingleRecordLocksBetweenPrograms) {
  std::string dir = fresh_dir("lock");
  Program a(dir);
  ASSERT_EQ(a.create("lock.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t pa[128] = {};
  ASSERT_EQ(a.open("lock.dat", pa), 0);
  for (const char* k : {"r1", "r2", "r3"}) ASSERT_EQ(a.insert(pa, record(8, k)), 0);
  ASSERT_EQ(a.call(kGetEqual + 200, bytes(8), "r1", 0, pa).status, 0);  // no-wait lock

  pid_t b = spawn([&] {
    Program p(dir);
    uint8_t pos[128] = {};
    int failed = p.open("lock.dat", pos) != 0;
    failed += p.call(kGetEqual + 200, bytes(8), "r1", 0, pos).status != kRecordInUse;
    // r1 was inserted first, so step first lands on the locked record and must respect the lock as
    // get equal does.
    failed += p.call(kStepFirst + 200, bytes(8), "", 0, pos).status != kRecordInUse;
    failed += p.call(kGetEqual, bytes(8), "r1", 0, pos).status != 0;  // reading without a lock is fine
    // The plain read before this made r1 current, so the refusal comes from the lock and not from
    // a missing place. The key stays "r1".
    failed += p.call(kUpdate, record(8, "r1x"), "r1", 0, pos).status != kRecordInUse;
    failed += p.call_null_data(kDelete, "r1", 0, pos).status != kRecordInUse;
    failed += p.call(kGetEqual + 200, bytes(8), "r2", 0, pos).status != 0;  // another record is free
    return failed;
  });
  EXPECT_EQ(exit_code(b), 0);

  // A lock on another record gives up the first; then the first is free to others.
  ASSERT_EQ(a.call(kGetEqual + 200, bytes(8), "r3", 0, pa).status, 0);
  pid_t c = spawn([&] {
    Program p(dir);
    uint8_t pos[128] = {};
    int failed = p.open("lock.dat", pos) != 0;
    failed += p.call(kGetEqual + 200, bytes(8), "r1", 0, pos).status != 0;
    failed += p.call(kGetEqual + 200, bytes(8), "r3", 0, pos).status != kRecordInUse;
    return failed;
  });
  EXPECT_EQ(exit_code(c), 0);

  // A waiting lock (+100) waits until the holder unlocks.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t d = spawn([&] {
    Program p(dir);
    uint8_t pos[128] = {};
    int failed = p.open("lock.dat", pos) != 0;
    failed += p.call(kGetEqual + 100, bytes(8), "r3", 0, pos).status != 0;
    (void)!write(pipefd[1], "g", 1);
    return failed;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int st = 0;
  // waitpid returns 0 while the child is still running, so after 300 ms it must be held up in its
  // lock call.
  EXPECT_EQ(waitpid(d, &st, WNOHANG), 0) << "the waiting lock did not wait";
  ASSERT_EQ(a.call_null_data(kUnlock, "", 0, pa).status, 0);
  EXPECT_EQ(exit_code(d), 0);
  char g = 0;
  // The child writes this byte after its lock call returns.
  EXPECT_EQ(read(pipefd[0], &g, 1), 1);
  close(pipefd[0]);
  close(pipefd[1]);

  // Multiple-record locks (+400) hold several records until unlocked (-2).
  ASSERT_EQ(a.call(kGetEqual + 400, bytes(8), "r1", 0, pa).status, 0);
  ASSERT_EQ(a.call(kGetEqual + 400, bytes(8), "r2", 0, pa).status, 0);
  pid_t e = spawn([&] {
    Program p(dir);
    uint8_t pos[128] = {};
    int failed = p.open("lock.dat", pos) != 0;
    failed += p.call(kGetEqual + 200, bytes(8), "r1", 0, pos).status != kRecordInUse;
    failed += p.call(kGetEqual + 200, bytes(8), "r2", 0, pos).status != kRecordInUse;
    return failed;
  });
  EXPECT_EQ(exit_code(e), 0);
  // Key number -2 releases all the multiple-record locks of the block, where 0 above released a
  // single one.
  ASSERT_EQ(a.call_null_data(kUnlock, "", -2, pa).status, 0);
  Program f(dir);
  uint8_t pf[128] = {};
  ASSERT_EQ(f.open("lock.dat", pf), 0);
  // r2 was the second of the two locks, so this shows that both places were not needed to free it.
  // f is a separate program to the manager although it shares this process.
  EXPECT_EQ(f.call(kGetEqual + 200, bytes(8), "r2", 0, pf).status, 0);
}

TEST(Programs, TwoProgramsInsertingAtOnceLoseNothing) {
  std::string dir = fresh_dir("two");
  Program p(dir);
  ASSERT_EQ(p.create("two.dat", spec(16, 0, 1, {{1, 4, kExt, kInteger}})), 0);
  constexpr int kEach = 2000;
  // Starts at 0 or 1 and goes up by 2, so the programs insert 0, 2, ... 3998 and 1, 3, ... 3999
  // and never collide on the unique key. One opens normally and the other in accelerated mode, so
  // its batches must leave room for the other's inserts.
  auto inserter = [&](int first, int mode) {
    return spawn([=] {
      Program q(dir);
      uint8_t pos[128] = {};
      int failed = q.open("two.dat", pos, mode) != 0;
      for (int i = first; i < first + 2 * kEach; i += 2) failed += q.insert(pos, record(16, le32(i) + "row")) != 0;
      failed += q.close(pos) != 0;
      // Reduced to 0 or 1 because an exit status keeps just 8 bits: 256 failures would otherwise
      // look like success.
      return failed > 0;
    });
  };
  pid_t even = inserter(0, 0), odd = inserter(1, -1);
  EXPECT_EQ(exit_code(even), 0);
  EXPECT_EQ(exit_code(odd), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("two.dat", pos), 0);
  // Serves as the expected key and as the count, so a lost or repeated record fails at the exact
  // place.
  int expect = 0;
  for (Result r = p.call(kGetFirst, bytes(16), bytes(4), 0, pos); r.status == 0;
       r = p.call(kGetNext, bytes(16), bytes(4), 0, pos), ++expect)
    ASSERT_EQ(r.key, le32(expect));
  EXPECT_EQ(expect, 2 * kEach);
}

// a holds r1 and b holds r2; b then waits for r1, and a asks for r2, which closes the circle. The
// manager must refuse that last request.
TEST(Programs, CrossedWaitingLocksAreADeadlockNotAHang) {
  std::string dir = fresh_dir("deadlock");
  Program a(dir);
  ASSERT_EQ(a.create("dl.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t pa[128] = {};
  ASSERT_EQ(a.open("dl.dat", pa), 0);
  for (const char* k : {"r1", "r2"}) ASSERT_EQ(a.insert(pa, record(8, k)), 0);
  ASSERT_EQ(a.call(kGetEqual + 200, bytes(8), "r1", 0, pa).status, 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t b = spawn([&] {
    Program p(dir);
    uint8_t pos[128] = {};
    int failed = p.open("dl.dat", pos) != 0;
    failed += p.call(kGetEqual + 200, bytes(8), "r2", 0, pos).status != 0;
    (void)!write(ready[1], "r", 1);
    failed += p.call(kGetEqual + 100, bytes(8), "r1", 0, pos).status != 0;  // waits for a
    return failed;
  });
  char r = 0;
  // Waits until b has r2, without which a's request would simply succeed.
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // b is waiting now
  EXPECT_EQ(a.call(kGetEqual + 100, bytes(8), "r2", 0, pa).status, kDeadlock);
  // Releases r1, so that b's waiting call can finish with status 0.
  ASSERT_EQ(a.call_null_data(kUnlock, "", 0, pa).status, 0);
  EXPECT_EQ(exit_code(b), 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(Programs, AManagerServesOnlyItsOwnUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a manager as another user";
  constexpr uid_t kNobody = 65534;
  char tmpl[] = "/tmp/rmpeer.XXXXXX";  // outside the test's private directory
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string run = tmpl;
  ASSERT_EQ(chown(run.c_str(), kNobody, kNobody), 0);
  std::string bin = program_path("btrieve");
  pid_t loader = spawn([&] {
    // The group changes first, while the process still has the right to do so.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 1;
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(bin.c_str(), "btrieve", "/P:2048", static_cast<char*>(nullptr));
    return 2;
  });
  // The started program ends with 0 while the manager goes on running, which is why its number is
  // read from the pid file below.
  ASSERT_EQ(exit_code(loader), 0);
  // Root may reach the socket (file modes do not stop it), but the manager
  // checks who called and hangs up.
  pid_t probe = spawn([&] {
    // Set in the child, so that the parent's own environment still leads to its usual manager.
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    Connection c;
    return c.open(true) ? 1 : 0;
  });
  EXPECT_EQ(exit_code(probe), 0) << "a peer of another user was served";
  std::ifstream pid_file(run + "/btrieve/pid");
  int pid = -1;
  pid_file >> pid;
  // Guards the kill below: a number of 0 or less would signal a whole group of processes.
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  // Gives the manager up to a second to remove its socket before the directory is deleted.
  for (int i = 0; i < 100 && access((run + "/btrieve/socket").c_str(), F_OK) == 0; ++i) usleep(10000);
  EXPECT_EQ(std::system(("rm -rf '" + run + "'").c_str()), 0);
}

// Builds the record from i alone, so the check after the kill can work out what record n must
// contain. The payload starts at offset 20, beyond the 17 bytes of the key.
std::string load_record(int i) { return record(39, "kw" + std::to_string(i)) .replace(20, 8, "payload!"); }

TEST(Programs, KillDuringAcceleratedLoadLeavesCompletePrefix) {
  std::string base = fresh_dir("kill");
  std::string run = base + "/run";
  mkdir(run.c_str(), 0700);
  // A manager with its own run directory, so that killing it does not disturb the one other tests
  // use.
  int manager = start_manager(run);
  ASSERT_GT(manager, 0);
  constexpr int kTotal = 100000, kFirstPart = 60000;
  int progress[2];
  ASSERT_EQ(pipe(progress), 0);
  pid_t loader = spawn([&] {
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    Program p(base);
    uint8_t pos[128] = {};
    if (p.create("load.dat", spec(39, 0, 1, {{1, 17, kExt, kZstring}})) || p.open("load.dat", pos, -1)) return 1;
    for (int i = 0; i < kTotal; ++i) {
      // A failed insert is the expected end here and not an error; a failure to create or open
      // returns 1 instead.
      if (p.insert(pos, load_record(i)) != 0) return 0;  // the manager is gone
      if (i + 1 == kFirstPart) {
        // Long enough for the manager's once-a-second commit.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        (void)!write(progress[1], "k", 1);
      }
    }
    return 0;
  });
  char k = 0;
  ASSERT_EQ(read(progress[0], &k, 1), 1);
  // Lets the loader get into the second part, so that the kill falls among inserts not yet
  // committed.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(kill(manager, SIGKILL), 0);
  EXPECT_EQ(exit_code(loader), 0);
  close(progress[0]);
  close(progress[1]);

  if (!postgres()) {
    sqlite3* db = nullptr;
    // Opened for writing because SQLite may first have to recover from what the killed manager
    // left behind.
    ASSERT_EQ(sqlite3_open_v2((base + "/load.dat").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  int n = 0;
  for (const auto& [position, data] : stored_records(base + "/load.dat")) {
    // Positions must run 1, 2, 3 without a gap and each record must match its number, so what
    // survived is a prefix of the load.
    ASSERT_EQ(position, n + 1);
    ASSERT_EQ(data, load_record(n)) << "record " << n;
    ++n;
  }
  EXPECT_GE(n, kFirstPart) << "what was committed is there";
  EXPECT_LT(n, kTotal) << "the kill came before the end of the load";

  // A new manager opens the file and counts the same records.
  ASSERT_GT(start_manager(run), 0);
  pid_t check = spawn([&] {
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    Program p(base);
    uint8_t pos[128] = {};
    if (p.open("load.dat", pos)) return 1;
    Result r = p.call(kStat, bytes(64), bytes(64), 0, pos);
    uint32_t records = 0;
    // The record count is at offset 6 of the stat reply, which with one key is 16 + 16 = 32 bytes
    // and fits the buffer.
    std::memcpy(&records, r.data.data() + 6, 4);
    int failed = r.status != 0 || int(records) != n;
    // Ends the second manager, which was started just for this check.
    p.call_null_data(kStop, "", 0, nullptr);
    return failed;
  });
  EXPECT_EQ(exit_code(check), 0);
}

}  // namespace
