// The platform hand-over (vector 7Bh, interrupt 7Bh): presence, the split
// position block, and that no answer writes beyond the buffers a program
// really has.
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/dos.h"
#include "platform/rmclient.h"
#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

constexpr uint8_t kGuard = 0xA5;

struct Handover : ::testing::Test {
  int16_t call(int op, void* data, uint16_t& length, void* key, size_t key_size, int key_number) {
    int16_t status = -1;
    platform::RmParams b;
    b.data = data;
    b.data_length = length;
    b.position = fcb;
    b.position_plus38 = rest;
    b.operation = uint16_t(op);
    b.key = key;
    b.key_number = int8_t(key_number);
    b.status = &status;
    platform::rm_interrupt(b, key_size);
    length = b.data_length;
    return status;
  }
  // The two halves of the position block live apart, each with a guard behind it.
  uint8_t fcb[38 + 8] = {};
  uint8_t rest[90 + 8] = {};
};

bool guarded(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != kGuard) return false;
  return true;
}

TEST_F(Handover, VectorAndCallsStayInsideTheBuffers) {
  EXPECT_TRUE(platform::rm_present());
  EXPECT_EQ(platform::get_vector(0x7B).offset, 0x0033);
  std::memset(fcb + 38, kGuard, 8);
  std::memset(rest + 90, kGuard, 8);

  // Create and open through the hand-over, names relative to the program's directory.
  std::string dir = fresh_dir("handover");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string s = spec(39, 0, 1, {{1, 17, kExtendedType, kZstring}});
  uint16_t len = uint16_t(s.size());
  char name[] = "HandOver.Dat";
  ASSERT_EQ(call(kCreate, s.data(), len, name, sizeof name, 0), 0);
  len = 0;
  char lower[] = "handover.dat";
  ASSERT_EQ(call(kOpen, nullptr, len, lower, sizeof lower, 0), 0);
  EXPECT_TRUE(guarded(fcb + 38, 8) && guarded(rest + 90, 8)) << "position block overrun";

  std::string rec = record(39, "alpha");
  rec.replace(20, 19, "nineteen bytes tail");
  len = 39;
  char key[17 + 8];
  std::memset(key, kGuard, sizeof key);
  ASSERT_EQ(call(kInsert, rec.data(), len, key, 17, 0), 0);
  EXPECT_TRUE(guarded(reinterpret_cast<uint8_t*>(key) + 17, 8));

  // A 20-byte data buffer cannot hold the 39-byte record: status 22 and
  // no data at all.
  uint8_t data[20 + 8];
  std::memset(data, kGuard, sizeof data);
  len = 20;
  EXPECT_EQ(call(kGetFirst, data, len, key, 17, 0), kDataBufferLength);
  EXPECT_EQ(len, 0);
  EXPECT_TRUE(guarded(data, sizeof data)) << "data came into a buffer shorter than the record";

  // A key buffer shorter than the key: status 21, nothing written into it.
  char small_key[3 + 8];
  std::memset(small_key, kGuard, sizeof small_key);
  len = 20;
  EXPECT_EQ(call(kGetFirst, data, len, small_key, 3, 0), kKeyBufferTooShort);
  EXPECT_TRUE(guarded(reinterpret_cast<uint8_t*>(small_key), sizeof small_key));

  // A full buffer: the record, its length, the key.
  uint8_t full[64];
  len = sizeof full;
  std::memset(key, kGuard, sizeof key);
  char six[6] = "alpha";
  EXPECT_EQ(call(kGetEqual, full, len, six, sizeof six, 0), kKeyBufferTooShort);
  char want[17] = "alpha";
  len = sizeof full;
  EXPECT_EQ(call(kGetEqual, full, len, want, sizeof want, 0), 0);
  EXPECT_EQ(len, 39);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(full), 39), rec);

  // Get position: 4 bytes into a 4-byte buffer.
  uint8_t where[4 + 8];
  std::memset(where, kGuard, sizeof where);
  len = 4;
  EXPECT_EQ(call(kGetPosition, where, len, nullptr, 0, 0), 0);
  EXPECT_TRUE(guarded(where + 4, 8));

  // Stat into the 665-byte buffer the access layer uses.
  uint8_t stat_buf[665];
  char scratch[64] = {};
  len = sizeof stat_buf;
  EXPECT_EQ(call(kStat, stat_buf, len, scratch, sizeof scratch, 0), 0);
  EXPECT_EQ(len, 32);
  uint16_t keys;
  std::memcpy(&keys, stat_buf + 4, 2);
  EXPECT_EQ(keys, 1);

  len = 0;
  EXPECT_EQ(call(kClose, nullptr, len, nullptr, 0, 0), 0);
  EXPECT_TRUE(guarded(fcb + 38, 8) && guarded(rest + 90, 8));
  len = 20;
  EXPECT_EQ(call(kGetFirst, data, len, key, 17, 0), kFileNotOpen);
}

// In a program of its own: the hand-over before a manager is loaded, while
// it is loaded and after it was unloaded.
TEST(HandoverPresence, FollowsTheManagerComingAndGoing) {
  std::string run = fresh_dir("presence") + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    int failed = 0;
    failed += platform::rm_present();
    failed += platform::get_vector(0x7B).offset == 0x0033;
    int16_t status = 0;
    platform::RmParams b;
    b.operation = kVersion;
    b.status = &status;
    platform::rm_interrupt(b, 0);
    failed += status != kInactive;
    if (start_manager(run) <= 0) _exit(50);
    failed += !platform::rm_present();
    failed += platform::get_vector(0x7B).offset != 0x0033;
    Connection c;
    Request stop;
    Reply rep;
    stop.operation = kStop;
    failed += !c.open(false) || !c.call(stop, rep) || rep.status != 0;
    failed += !c.wait_closed(5000);
    failed += platform::rm_present();
    _exit(failed);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed in the child";
}

}  // namespace
