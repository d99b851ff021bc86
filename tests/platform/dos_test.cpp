// The DOS services on real files in a scratch directory: text streams both
// ways, case-insensitive names, find first/next with DOS patterns, the
// clock, the vector table's quiet entries, and failing opens.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/dos.h"
#include "platform/rmclient.h"
#include "platform/testing.h"

namespace {

// Exercises the DOS file, search, clock and vector calls against a real directory, comparing what
// they return with the raw bytes on disk. SetUp resets the platform's test state, makes a
// temporary directory and moves into it, so the tests can use bare relative names; TearDown goes
// back, deletes it and resets again. write_raw and read_raw bypass the platform layer, so CR LF
// conversion shows up as a difference between them and a stream from dos_fopen. The vector test at
// the end uses no fixture, as it touches no files.
class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::testing::reset();
    // A writable array, because mkdtemp overwrites the X's in place with the name it made.
    char pattern[] = "/tmp/velto-dos.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Saved before the chdir below, since TearDown needs the old directory to return to.
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    // Leave the scratch directory before removing it; dir_ is an absolute path, so the rm works
    // from anywhere.
    ASSERT_EQ(chdir(old_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    platform::testing::reset();
  }
  // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
  // the file closed before the caller opens it.
  static void write_raw(const char* name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read_raw(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string read_stream(FILE* f) {
    std::string out;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out += static_cast<char>(c);
    return out;
  }
  std::string dir_;
  char old_[4096] = {};
};

TEST_F(DosTest, TextStreamsWriteCrLfAndReadLf) {
  FILE* f = platform::dos_fopen("REPORT.TXT", "wt");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "Poll %d\n\nend", 7);
  std::fputs("\n", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_raw("REPORT.TXT"), "Poll 7\r\n\r\nend\r\n");

  // If the lookup missed REPORT.TXT, this would create a second file and the check of the first
  // would lack "more".
  f = platform::dos_fopen("report.txt", "a");  // append, found without regard to case
  ASSERT_NE(f, nullptr);
  std::fputs("more\n", f);
  std::fclose(f);
  EXPECT_EQ(read_raw("REPORT.TXT"), "Poll 7\r\n\r\nend\r\nmore\r\n");

  f = platform::dos_fopen("Report.Txt", "r");
  ASSERT_NE(f, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "Poll 7\n");
  EXPECT_EQ(read_stream(f), "\nend\nmore\n");
  std::fclose(f);
}

TEST_F(DosTest, TextReadKeepsLoneCrAndBareLf) {
  // In "a\rb\r\r\n" only the CR directly before the LF goes. With 4095 letters the CR is byte 4096
  // and the LF byte 4097, so a reader working in blocks of 4096 meets the pair split in two.
  struct {
    std::string disk;
    std::string read;
  } const cases[] = {
      {"a\r\nb\nc", "a\nb\nc"},        // bare LF is a line end too; no end at the end
      {"a\rb\r\r\n", "a\rb\r\n"},      // a CR not before LF stays
      {"x\r", "x\r"},                  // a CR ending the file stays
      {std::string(4095, 'a') + "\r\nz", std::string(4095, 'a') + "\nz"},  // across reads
      {"", ""},
  };
  for (const auto& c : cases) {
    write_raw("in.txt", c.disk);
    FILE* f = platform::dos_fopen("IN.TXT", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_stream(f), c.read) << "disk bytes of length " << c.disk.size();
    std::fclose(f);
  }
}

TEST_F(DosTest, BinaryStreamsAreUntouched) {
  FILE* f = platform::dos_fopen("data.bin", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("a\nb\r\n", f);
  std::fclose(f);
  EXPECT_EQ(read_raw("data.bin"), "a\nb\r\n");
  f = platform::dos_fopen("DATA.BIN", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "a\nb\r\n");
  std::fclose(f);
}

TEST_F(DosTest, TextStreamSeeksToTheStart) {
  write_raw("t.txt", "one\r\ntwo\r\n");
  FILE* f = platform::dos_fopen("t.txt", "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_stream(f), "one\ntwo\n");
  // The first read ran to end of file, so the seek must clear that state as well as move back to
  // the first byte.
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  EXPECT_EQ(read_stream(f), "one\ntwo\n");
  std::fclose(f);

  // Written, rewound and read back through the same stream.
  f = platform::dos_fopen("u.txt", "w+");
  ASSERT_NE(f, nullptr);
  std::fputs("x\ny\n", f);
  // C requires a reposition or flush between writing and reading on one update stream.
  std::rewind(f);
  EXPECT_EQ(read_stream(f), "x\ny\n");
  std::fclose(f);
  EXPECT_EQ(read_raw("u.txt"), "x\r\ny\r\n");
}

// Needs a file system that tells case apart, as exact.dat and EXACT.DAT must be two files. An
// exact match wins; "Exact.Dat" matches neither exactly and gets the upper-case one. A name with
// no match, or with a directory part as in "./talfiles.dat", comes back as asked.
TEST_F(DosTest, NamesAreFoundWithoutRegardToCase) {
  write_raw("TALFILES.DAT", "");
  write_raw("talprsps.txt", "");
  write_raw("Mixed.Txt", "");
  write_raw("exact.dat", "");
  write_raw("EXACT.DAT", "");
  struct {
    const char* asked;
    const char* found;
  } const cases[] = {
      {"talfiles.dat", "TALFILES.DAT"}, {"TALPRSPS.TXT", "talprsps.txt"},
      {"mixed.TXT", "Mixed.Txt"},       {"exact.dat", "exact.dat"},
      {"Exact.Dat", "EXACT.DAT"},       {"NEW.TXT", "NEW.TXT"},
      {"./talfiles.dat", "./talfiles.dat"},
  };
  for (const auto& c : cases) EXPECT_STREQ(platform::dos_name(c.asked), c.found) << c.asked;

  // A new file takes the name as given.
  FILE* f = platform::dos_fopen("CATASTRO.TXT", "at");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st {};
  EXPECT_EQ(stat("CATASTRO.TXT", &st), 0);
  EXPECT_EQ(platform::dos_fopen("missing.txt", "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosTest, OpensFailOnDemand) {
  // The count covers text and binary opens alike: "w" and "wb" use up the two failures and the
  // third open succeeds.
  platform::testing::fail_next_opens(2, ENOSPC);
  EXPECT_EQ(platform::dos_fopen("a.txt", "w"), nullptr);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(platform::dos_fopen("a.txt", "wb"), nullptr);
  FILE* f = platform::dos_fopen("a.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // a.txt exists by now, so the failure can come only from the unknown mode letter.
  EXPECT_EQ(platform::dos_fopen("a.txt", "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(DosTest, ExclusiveCreationAndDirectories) {
  // 'x' creates a new file only: not over a file, nor through a symlink,
  // in either kind of stream; a directory opens as no file in any mode.
  write_raw("victim", "private");
  ASSERT_EQ(symlink("victim", "link"), 0);
  ASSERT_EQ(mkdir("sub", 0755), 0);
  struct Case {
    const char* name;
    const char* mode;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {"fresh.txt", "wx", 0}, {"fresh.bin", "wbx", 0}, {"victim", "wx", EEXIST},
      {"victim", "wbx", EEXIST}, {"link", "wx", EEXIST}, {"link", "wbx", EEXIST},
      {"sub", "r", EISDIR}, {"sub", "rb", EISDIR}, {"SUB", "r", EISDIR},
  };
  for (const Case& c : cases) {
    // Cleared so that an error left by the previous case cannot satisfy this one.
    errno = 0;
    FILE* f = platform::dos_fopen(c.name, c.mode);
    if (c.error == 0) {
      EXPECT_NE(f, nullptr) << c.name << " " << c.mode;
      if (f) std::fclose(f);
    } else {
      EXPECT_EQ(f, nullptr) << c.name << " " << c.mode;
      EXPECT_EQ(errno, c.error) << c.name << " " << c.mode;
      if (f) std::fclose(f);
    }
  }
  // Shows that the refused opens did not truncate the file, directly or through the link.
  EXPECT_EQ(read_raw("victim"), "private");
}

// The DTA carries the search from find_first to find_next. The name starts at byte 30 and has 13
// bytes: 8 + 1 + 3 characters and the NUL. Collecting into a set makes the directory's order
// irrelevant, but also hides a name returned twice.
std::set<std::string> found_names(const char* pattern, int attributes) {
  std::set<std::string> names;
  uint8_t dta[43];
  for (bool ok = platform::find_first(dta, pattern, attributes); ok;
       ok = platform::find_next(dta))
    names.insert(reinterpret_cast<const char*>(dta + 30));
  return names;
}

TEST_F(DosTest, FindFirstAndNextMatchAsDosDoes) {
  for (const char* n : {"bbsvelto.mcv", "TALPOLLS.MCV", "talprsps.txt", "A.B", "readme",
                        "long-name-file.txt", ".hidden"})
    write_raw(n, "");
  ASSERT_EQ(mkdir("SUBDIR", 0755), 0);
  using Names = std::set<std::string>;
  // Names come back in upper case whatever the disk holds. long-name-file.txt does not fit 8.3 and
  // .hidden has no name part, so neither is expected even for "*.*". "*" alone matches just names
  // without an extension, and attribute 0x10 adds directories to the plain files.
  struct {
    const char* pattern;
    int attributes;
    Names names;
  } const cases[] = {
      {"BBSVELTO.MCV", 0, {"BBSVELTO.MCV"}},
      {"bbsvelto.mcv", 0, {"BBSVELTO.MCV"}},
      {"*.mcv", 0, {"BBSVELTO.MCV", "TALPOLLS.MCV"}},
      {"tal*.*", 0, {"TALPOLLS.MCV", "TALPRSPS.TXT"}},
      {"t*x.mcv", 0, {"TALPOLLS.MCV"}},  // '*' fills the rest of the name part
      {"?.?", 0, {"A.B"}},
      {"*.*", 0, {"A.B", "BBSVELTO.MCV", "README", "TALPOLLS.MCV", "TALPRSPS.TXT"}},
      {"*", 0, {"README"}},
      {"*.*", 0x10, {"A.B", "BBSVELTO.MCV", "README", "SUBDIR", "TALPOLLS.MCV", "TALPRSPS.TXT"}},
      {"nothing.dat", 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(found_names(c.pattern, c.attributes), c.names) << c.pattern;
}

TEST_F(DosTest, FindDataLayout) {
  write_raw("poll.txt", std::string(70000, 'x'));
  ASSERT_EQ(chmod("poll.txt", 0444), 0);
  time_t when = platform::testing::local_time(1991, 3, 5, 13, 45, 31);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "poll.txt", times, 0), 0);
  uint8_t dta[43];
  ASSERT_TRUE(platform::find_first(dta, "POLL.TXT", 0));
  // Root can write the file despite mode 0444, so the read-only bit is checked for other users
  // only.
  if (geteuid() != 0) {
    EXPECT_EQ(dta[21], 0x21);  // archive, read-only
  }
  // Hours, minutes and two-second units share 16 bits, so 31 seconds is stored as 15.
  EXPECT_EQ(dta[22] | dta[23] << 8, 13 << 11 | 45 << 5 | 15);
  // Years count from 1980: 11 << 9 | 3 << 5 | 5 = 0x1665.
  EXPECT_EQ(dta[24] | dta[25] << 8, 0x1665);  // 5 March 1991
  // 70000 is 0x11170, too big for 16 bits, so byte 28 must hold 1.
  EXPECT_EQ(dta[26] | dta[27] << 8 | dta[28] << 16 | dta[29] << 24, 70000);
  EXPECT_STREQ(reinterpret_cast<const char*>(dta + 30), "POLL.TXT");
  EXPECT_FALSE(platform::find_next(dta));
  // An exhausted search stays exhausted when asked again.
  EXPECT_FALSE(platform::find_next(dta));
}

TEST_F(DosTest, ClockFixedFailingAndReal) {
  // Fixes local time to UTC, so the expected fields hold on any machine and gmtime_r below agrees
  // with get_date.
  setenv("TZ", "UTC", 1);
  tzset();
  platform::testing::set_clock(668'180'731);  // Tuesday 5 March 1991 13:45:31 UTC
  platform::DosDate d = platform::get_date();
  platform::DosTime t = platform::get_time();
  EXPECT_EQ(d.year, 1991);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.day_of_week, 2);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 45);
  EXPECT_EQ(t.second, 31);
  EXPECT_EQ(t.hundredths, 0);

  platform::testing::set_clock_failing();
  d = platform::get_date();
  t = platform::get_time();
  // A clock that fails reads as midnight on 1 January 1980, the earliest date DOS can express.
  EXPECT_EQ(d.year, 1980);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(t.hour, 0);

  platform::testing::use_real_clock();
  time_t now = time(nullptr);
  struct tm local {};
  gmtime_r(&now, &local);
  d = platform::get_date();
  EXPECT_EQ(d.year, local.tm_year + 1900);
  // The real clock moves between calls, so only the range can be checked.
  EXPECT_GE(platform::get_time().hundredths, 0);
  EXPECT_LT(platform::get_time().hundredths, 100);
}

}  // namespace

namespace {

// Passes with or without the record manager: offset 0x0033 and a nonzero segment must appear
// exactly when rm_present() says so. The other numbers, including the neighbours 0x7A and 0x7C,
// must read as 0:0 either way.
TEST(Vectors, RecordManagerVectorFollowsItsPresence) {
  const bool present = platform::rm_present();
  platform::Vector v = platform::get_vector(0x7B);
  EXPECT_EQ(v.offset == 0x0033, present);
  EXPECT_EQ(v.segment != 0, present);
  for (int n : {0x00, 0x10, 0x21, 0x7A, 0x7C, 0xFF}) {
    platform::Vector other = platform::get_vector(static_cast<uint8_t>(n));
    EXPECT_EQ(other.offset, 0) << n;
    EXPECT_EQ(other.segment, 0) << n;
  }
}

}  // namespace
