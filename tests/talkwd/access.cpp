// The record-manager access layer against a real `btrieve`: key sizes from
// the stat reply, stepping, inserts refused as duplicates, cut records, the
// select stack, key numbers, the keyed reads and writes, and the fatal paths
// (absent manager, an unexpected status) with their messages in CATASTRO.TXT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "platform/testing.h"
#include "rmserver.h"
#include "talkwd/talkwd.h"

namespace {

using rmtest::Segment;

constexpr int kDup = 0x01, kMod = 0x02, kSeg = 0x10;

class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rmtest::server()->started()) << "the record manager did not load";
    rmtest::enter_fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
};

// A 20-byte record: a 4-byte code (key 0, unique), an 8-byte group (key 1,
// duplicates) and an 8-byte name.
void put_record(uint8_t* r, const char* code, const char* group, const char* name) {
  std::memset(r, 0, 20);
  std::memcpy(r, code, std::strlen(code));
  std::memcpy(r + 4, group, std::strlen(group));
  std::memcpy(r + 12, name, std::strlen(name));
}

RMFILE* make_people() {
  rmtest::create("PEOPLE.DAT", 20, 3, 0,
                 {{1, 4, kMod, 0}, {5, 8, kDup, 0}, {13, 8, kDup | kMod, 0}});
  RMFILE* f = RMOPEN("PEOPLE.DAT", 20);
  const char* rows[][3] = {
      {"A001", "RED", "ZOE"}, {"A002", "BLUE", "YVES"}, {"A003", "RED", "XAVER"}};
  for (auto& row : rows) {
    put_record(f->record, row[0], row[1], row[2]);
    RMINSERT(nullptr);
  }
  return f;
}

TEST_F(Access, KeySizesComeFromTheStatReply) {
  rmtest::create("KEYS.DAT", 40, 2, 0,
                 {{1, 4, 0, 0}, {5, 8, kSeg, 0}, {13, 12, kSeg, 0}, {25, 4, 0, 0}});
  RMFILE* f = RMOPEN("KEYS.DAT", 40);
  EXPECT_EQ(f->key_lengths[0], 4);
  EXPECT_EQ(f->key_lengths[1], 24);
  EXPECT_EQ(f->key_size, 25);
  EXPECT_EQ(RMCUR, f);
  EXPECT_EQ(RMSTACK[0], f);
  EXPECT_STREQ(f->name, "KEYS.DAT");
  RMCLOSE(f);

  rmtest::create("NOKEYS.DAT", 16, 0, 0, {});
  RMFILE* g = RMOPEN("NOKEYS.DAT", 16);
  EXPECT_EQ(g->key_size, 1);
  RMCLOSE(g);
}

TEST_F(Access, StepThroughPhysicalOrder) {
  rmtest::create("STEP.DAT", 8, 1, 0, {{1, 8, kDup, 0}});
  RMFILE* f = RMOPEN("STEP.DAT", 8);
  EXPECT_EQ(RMSTEP(nullptr, kRmStepFirst), 0);  // empty: no record, no message
  const char* keys[] = {"zulu", "alpha", "mike"};
  for (const char* k : keys) {
    std::memset(f->record, 0, 8);
    std::strcpy(reinterpret_cast<char*>(f->record), k);
    RMINSERT(nullptr);
  }
  EXPECT_EQ(RMCOUNT(), 3);
  uint8_t data[8];
  ASSERT_EQ(RMSTEP(data, kRmStepFirst), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "zulu");
  ASSERT_EQ(RMSTEP(nullptr, kRmStepNext), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(f->record), "alpha");
  ASSERT_EQ(RMSTEP(nullptr, kRmStepNext), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(f->record), "mike");
  EXPECT_EQ(RMSTEP(nullptr, kRmStepNext), 0);  // issued on the last record
  RMCLOSE(f);
}

TEST_F(Access, InsertRefusedAsDuplicateLeavesTheFileAsItWas) {
  RMFILE* f = make_people();
  put_record(f->record, "A002", "GREEN", "WALT");
  EXPECT_EQ(RMINSERTDUP(nullptr), 0);
  EXPECT_EQ(RMCOUNT(), 3);
  put_record(f->record, "A004", "GREEN", "WALT");
  EXPECT_EQ(RMINSERTDUP(nullptr), 1);
  EXPECT_EQ(RMCOUNT(), 4);
  ASSERT_EQ(RMOBTAIN(nullptr, "A002", 0, kRmGetEqual), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(f->record + 4), "BLUE");  // not overwritten
  RMCLOSE(f);
}

TEST_F(Access, LongerRecordArrivesCutWithItsLastByteZero) {
  rmtest::create("VAR.DAT", 10, 1, 0x01, {{1, 4, 0, 0}});
  RMFILE* wide = RMOPEN("VAR.DAT", 60);
  std::string record = "K001abcdefghijklmnopqrstuvwxyz0123";
  std::memcpy(wide->record, record.data(), record.size());
  RMINSERTLEN(nullptr, static_cast<int>(record.size()));
  RMFILE* narrow = RMOPEN("VAR.DAT", 20);
  std::memset(narrow->record, 0x55, 20);
  ASSERT_EQ(RMSTEP(nullptr, kRmStepFirst), 1);  // status 22 passes as success
  EXPECT_EQ(std::memcmp(narrow->record, record.data(), 19), 0);
  EXPECT_EQ(narrow->record[19], 0);
  // The full record still comes whole into the wide buffer.
  RMSELECT(wide);
  ASSERT_EQ(RMSTEP(nullptr, kRmStepFirst), 1);
  EXPECT_EQ(RMDATALEN(), record.size());
  EXPECT_EQ(std::memcmp(wide->record, record.data(), record.size()), 0);
  RMCLOSE(narrow);
  RMCLOSE(wide);
}

TEST(AccessStack, ElevenSelectsAndTenRestores) {
  RMFILE files[11];
  for (RMFILE& f : files) RMSELECT(&f);
  EXPECT_EQ(RMCUR, &files[10]);
  for (int i = 0; i < 10; ++i) RMRESTORE();
  EXPECT_EQ(RMCUR, &files[1]);  // file 1 fell off the stack
  RMRESTORE();
  RMRESTORE();
  EXPECT_EQ(RMCUR, &files[1]);
  for (RMFILE*& entry : RMSTACK) entry = nullptr;
  RMCUR = nullptr;
}

TEST(AccessStack, CloseOfNullOnlyClearsTheCurrentFile) {
  RMFILE a, b;
  RMSELECT(&a);
  RMSELECT(&b);
  RMCLOSE(nullptr);
  EXPECT_EQ(RMCUR, nullptr);
  EXPECT_EQ(RMSTACK[0], &b);
  EXPECT_EQ(RMSTACK[1], &a);
  for (RMFILE*& entry : RMSTACK) entry = nullptr;
}

TEST_F(Access, KeyNumbersNamedAndLast) {
  RMFILE* f = make_people();
  // Key 2 (names) orders the records XAVER, YVES, ZOE.
  ASSERT_EQ(RMQUERY("XAVER\0\0\0", 2, kRmGetEqual + kRmGetKey), 1);
  EXPECT_EQ(f->last_key, 2);
  EXPECT_EQ(std::memcmp(f->key, "XAVER", 5), 0);
  ASSERT_EQ(RMQUERY(nullptr, -1, kRmGetNext + kRmGetKey), 1);
  EXPECT_EQ(f->last_key, 2);
  EXPECT_EQ(std::memcmp(f->key, "YVES", 4), 0);
  EXPECT_EQ(RMQUERY("NOBODY\0\0", 2, kRmGetEqual + kRmGetKey), 0);  // 4: not found
  // RMQUERYNP reads the record of the key-only code's data operation.
  ASSERT_EQ(RMQUERY("YVES\0\0\0\0", 2, kRmGetEqual + kRmGetKey), 1);
  ASSERT_EQ(RMQUERYNP(kRmGetNext + kRmGetKey), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(f->record + 12), "ZOE");
  EXPECT_EQ(RMQUERYNP(kRmGetNext + kRmGetKey), 0);  // 9: end of file
  RMCLOSE(f);
}

TEST_F(Access, KeyedReadsPositionsUpdatesAndDeletes) {
  RMFILE* f = make_people();
  uint8_t data[20];
  // RMNEXTSAME follows the duplicates of one group.
  RMGET(data, "RED\0\0\0\0\0", 1, kRmGetEqual);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 12), "ZOE");
  ASSERT_EQ(RMNEXTSAME(data, kRmGetNext), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 12), "XAVER");
  EXPECT_EQ(RMNEXTSAME(data, kRmGetNext), 0);  // end of the key
  EXPECT_EQ(RMOBTAIN(data, "PINK\0\0\0\0", 1, kRmGetEqual), 0);

  // A position read back gives the same record; a bad one is only a 0.
  ASSERT_EQ(RMOBTAIN(nullptr, "A002", 0, kRmGetEqual), 1);
  int32_t position = RMPOSITION();
  RMGETPOS(data, position, 0);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 12), "YVES");
  EXPECT_EQ(RMTRYPOS(data, position, 0), 1);
  EXPECT_EQ(RMTRYPOS(data, 0x7FFFFF00, 0), 0);
  RMGETPOS(nullptr, position, 0);

  // Update of the current record; one that repeats a unique value is refused.
  std::memcpy(f->record + 12, "WANDA\0\0\0", 8);
  RMUPDATE(nullptr);
  ASSERT_EQ(RMOBTAIN(data, "A002", 0, kRmGetEqual), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(data + 12), "WANDA");
  ASSERT_EQ(RMOBTAIN(nullptr, "A002", 0, kRmGetEqual), 1);
  std::memcpy(f->record, "A001", 4);
  EXPECT_EQ(RMUPDATEDUP(nullptr), 0);

  ASSERT_EQ(RMOBTAIN(nullptr, "A003", 0, kRmGetEqual), 1);
  RMDELETE();
  EXPECT_EQ(RMCOUNT(), 2);
  EXPECT_EQ(RMOBTAIN(nullptr, "A003", 0, kRmGetEqual), 0);
  RMCLOSE(f);
  RMFILE* wide = RMOPEN("PEOPLE.DAT", 100);
  RMSTAT(100);  // the stat reply lands in the record buffer
  EXPECT_EQ(wide->record[4], 3);  // keys
  EXPECT_EQ(wide->record[6], 2);  // records
  EXPECT_EQ(wide->record[16 + 2 * 16 + 2], 8);  // length of key 2
  RMCLOSE(wide);
}

// ---- fatal paths -------------------------------------------------------------

std::string death_dir(const char* name) {
  // The same directory in the test and in its re-executed death-test child.
  std::string var = std::string("TALKWD_TEST_DIR_") + name;
  if (const char* dir = std::getenv(var.c_str())) return dir;
  char pattern[] = "/tmp/talkwd-fatal.XXXXXX";
  std::string dir = mkdtemp(pattern);
  setenv(var.c_str(), dir.c_str(), 1);
  return dir;
}

std::string last_log_line(const std::string& dir) {
  std::string log = rmtest::read_file(dir + "/CATASTRO.TXT");
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  return log.substr(log.find_last_of('\n') + 1);
}

TEST(AccessFatal, AbsentManagerIsReportedAtTheFirstCall) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = death_dir("absent");
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);  // no record manager there
        RMOPEN("TALFILES.DAT", 757);
      },
      ::testing::ExitedWithCode(90), "");
  EXPECT_NE(last_log_line(dir).find("Run BTRIEVE /P:2048 first, before running this program!"),
            std::string::npos)
      << last_log_line(dir);
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(AccessFatal, MemoryExhaustedWhileOpening) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string dir = death_dir("memory");
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        platform::testing::reset();  // the report's key wait reads Esc
        ALCBUDGET = static_cast<int32_t>(sizeof(RMFILE) + 64);  // no room for the record buffer
        RMOPEN("TALFILES.DAT", kFileRecord);
        std::exit(0);
      },
      ::testing::ExitedWithCode(90), "");
  EXPECT_EQ(last_log_line(dir).substr(19), "There is not enough memory to continue.");
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(AccessFatal, UnexpectedStatusIsFatalWithTheFileName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(rmtest::server()->started()) << "the record manager did not load";
  std::string dir = death_dir("status");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  if (!std::getenv("TALKWD_TEST_RO_MADE")) {
    rmtest::create("RO.DAT", 8, 1, 0, {{1, 8, 0, 0}});
    setenv("TALKWD_TEST_RO_MADE", "1", 1);
  }
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        RMOPENMODE(-2);  // read-only: an insert is refused with 46
        RMFILE* f = RMOPEN("RO.DAT", 8);
        std::memcpy(f->record, "record1", 8);
        RMINSERTDUP(nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(90), "");
  EXPECT_EQ(last_log_line(dir).substr(19), "BTRIEVE INSERT ERROR 46 ON FILE \"RO.DAT\"");

  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        RMOPEN("MISSING.DAT", 8);
        std::exit(0);
      },
      ::testing::ExitedWithCode(90), "");
  EXPECT_EQ(last_log_line(dir).substr(19), "BTRIEVE OPEN ERROR 12 ON FILE \"MISSING.DAT\"");

  // A record shorter than the fixed part is not stored (22): that is no
  // success, unlike a read cut to the buffer.
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(2);
        RMFILE* f = RMOPEN("RO.DAT", 8);
        std::memcpy(f->record, "ab", 2);
        RMINSERTLEN(nullptr, 2);
        std::exit(0);
      },
      ::testing::ExitedWithCode(90), "");
  EXPECT_EQ(last_log_line(dir).substr(19), "BTRIEVE INSERT ERROR 22 ON FILE \"RO.DAT\"");

  // A create the manager refuses ends the same way, whatever the status,
  // and makes no file.
  struct Refused {
    const char* name;
    std::string specification;
    const char* message;
  } refused[] = {
      {"SHORT.DAT", std::string("\x08\x00\x00\x04", 4), "BTRIEVE CREATE ERROR 22 ON FILE \"SHORT.DAT\""},
      {"PAGE.DAT", std::string("\x08\x00\x64\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16),
       "BTRIEVE CREATE ERROR 24 ON FILE \"PAGE.DAT\""},
  };
  for (const Refused& r : refused) {
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::exit(2);
          RMCREATE(r.name, r.specification.data(), static_cast<int>(r.specification.size()), 0);
          std::exit(0);
        },
        ::testing::ExitedWithCode(90), "")
        << r.name;
    EXPECT_EQ(last_log_line(dir).substr(19), r.message);
    EXPECT_NE(access((dir + "/" + r.name).c_str(), F_OK), 0) << r.name;
  }
  ASSERT_EQ(chdir(rmtest::server()->home().c_str()), 0);
  (void)std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
