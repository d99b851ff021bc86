// The rebuild loop (REGENFILES) on real TALFILES.DAT and TALKEYWD.DAT files:
// the LIB/File lines and "Duplicate ..." lines in the window, and exactly the
// keyword records stored, including for records that lie about their layout.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "rmserver.h"
#include "screen/screen.h"
#include "talkwd/talkwd.h"

namespace {

using rmtest::Segment;
// Builds TALFILES.DAT records byte by byte, stores them through the record manager, runs the
// rebuild and compares what it leaves behind: the character cells of the window and the records in
// TALKEYWD.DAT. A database test calls make_files, then run, then the readers window_lines and
// stored. That order matters, because run opens and closes the two files itself and stored opens
// the keyword file again. The findings tests also put DUPOPEN before run and DUPCLOSE after it.
// The picture test needs no files and looks at the window frame alone.
constexpr int kDup = 0x01, kSeg = 0x10, kTyped = 0x100, kZstring = 11;

// One library file as a test writes it down. lib and name must leave room for a NUL, so at most 8
// and 12 characters, as the key segments in make_files give them 9 and 13 bytes. date and time are
// packed DOS words; fields holds texts such as "K1=Modem" without terminators.
struct FileEntry {
  char status;
  const char* lib;
  const char* name;
  uint16_t date, time;
  std::vector<std::string> fields;
};

// Starts from a fixed part full of NULs, so the names end in one although none is copied. Date and
// time go in low byte first: 0x1621 becomes 21h, 16h. One more NUL behind the fields makes the
// empty entry that ends the list, so a record without fields is kFileFields + 1 bytes long.
std::string file_record(const FileEntry& e) {
  std::string r(kFileFields, '\0');
  r[kFileStatus] = e.status;
  std::memcpy(&r[kFileLib], e.lib, std::strlen(e.lib));
  std::memcpy(&r[kFileName], e.name, std::strlen(e.name));
  r[kFileDate] = static_cast<char>(e.date);
  r[kFileDate + 1] = static_cast<char>(e.date >> 8);
  r[kFileTime] = static_cast<char>(e.time);
  r[kFileTime + 1] = static_cast<char>(e.time >> 8);
  for (const std::string& f : e.fields) r += f + '\0';
  return r + '\0';
}

class Regen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a record manager that did not load
    // shows up as this message and not as failing file calls.
    ASSERT_TRUE(rmtest::server()->started()) << "the record manager did not load";
    rmtest::enter_fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    platform::testing::reset();
    // The keyword file as the host keeps it: unique on keyword, library and
    // file name; duplicates allowed on library and file name.
    rmtest::create("TALKEYWD.DAT", kKeywordRecord, 2, 0,
                   {{1, 17, kTyped | kSeg, kZstring},
                    {18, 9, kTyped | kSeg, kZstring},
                    {27, 13, kTyped, kZstring},
                    {18, 9, kTyped | kSeg | kDup, kZstring},
                    {27, 13, kTyped | kDup, kZstring}});
  }
  // Flag 0x01 lets records be longer than fixed_part. The key on library and file name covers
  // bytes 2 to 23, so a fixed part of 4 can only go with keyed false. No record may be longer than
  // the 1200 bytes of the buffer it is copied into.
  void make_files(int fixed_part, bool keyed, const std::vector<std::string>& records) {
    if (keyed)
      rmtest::create("TALFILES.DAT", fixed_part, 1, 0x01,
                     {{2, 9, kTyped | kSeg, kZstring}, {11, 13, kTyped, kZstring}});
    else
      rmtest::create("TALFILES.DAT", fixed_part, 0, 0x01, {});
    RMFILE* f = RMOPEN("TALFILES.DAT", 1200);
    for (const std::string& r : records) {
      std::memcpy(f->record, r.data(), r.size());
      RMINSERTLEN(nullptr, static_cast<int>(r.size()));
    }
    RMCLOSE(f);
  }
  // The run as `talkwd regen` does it, without the screen save and the exit.
  void run() {
    EXPLODEM = 0;
    EXPLODE(REGENPIC(), 17, 4, 58, 22);
    EXPLODEM = 1;
    PROFF(0, 0);
    // The text window is 36 columns by 16 rows; the wrapped lines expected in the tests depend on
    // that width.
    SETWIN(nullptr, 20, 6, 55, 21, 1);
    SSTATR(0x30);
    LOCATE(20, 6);
    OPENFILES();
    // 0 means there is no record. In tests that put records into TALFILES.DAT it can only come
    // from the keyword file, so this shows that OPENFILES leaves that file current and that it is
    // still empty. A failure returns from run alone; the calling test goes on.
    ASSERT_EQ(RMSTEP(nullptr, kRmStepFirst), 0);
    REGENFILES();
    CLOSEFILES();
  }
  // The window's rows from row 7 on, blanks trimmed, up to the first empty one.
  std::vector<std::string> window_lines() {
    const uint8_t* screen = FRZSEG();
    std::vector<std::string> lines;
    for (int row = 7; row <= 21; ++row) {
      std::string line;
      for (int column = 20; column <= 55; ++column) {
        // A row is 80 cells of two bytes, the character and then its attribute, hence 160 bytes to
        // a row.
        line += static_cast<char>(screen[row * 160 + column * 2]);
        EXPECT_EQ(screen[row * 160 + column * 2 + 1], 0x30) << row << "," << column;
      }
      // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
      // erased and the loop ends.
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.empty()) break;
      lines.push_back(line);
    }
    return lines;
  }
  // The stored keyword records: keyword, library and file name of each.
  std::vector<std::string> stored() {
    RMFILE* k = RMOPEN("TALKEYWD.DAT", kKeywordRecord);
    std::vector<std::string> rows;
    // Steps through the records without using a key, so the expected lists are in the order of
    // storing, not sorted by keyword.
    for (int more = RMSTEP(nullptr, kRmStepFirst); more; more = RMSTEP(nullptr, kRmStepNext)) {
      const char* r = reinterpret_cast<const char*>(k->record);
      rows.push_back(std::string(r + kKwText) + "|" + (r + kKwLib) + "|" + (r + kKwName));
    }
    RMCLOSE(k);
    return rows;
  }
};

// Year less 1980 in the top 7 bits, then 4 bits of month and 5 of day: 0x1621 is 11, 1, 1, or 1
// January 1991. The day number counts from 1 January 1980: 11 * 365 plus 3 leap days is 4018.
constexpr uint16_t kDate1991 = 0x1621;  // day 4018
// Seconds are stored halved, so the 15 stands for 30.
constexpr uint16_t kTime140530 = (14 << 11) | (5 << 5) | 15;
// The parts are 33, 10 and 19, so 19 October 2013.
constexpr uint16_t kDate2013 = 0x4353;  // day 12345

// A file of status A gives its name, its date and time and then its field texts, in lower case. A
// keyword keeps 16 characters, so SuperLongKeywordText and superlongkeywordXYZ both come to
// superlongkeyword and the second is refused; the window still quotes it whole and breaks it after
// column 36. The D record gets its LIB line but stores nothing.
TEST_F(Regen, LinesDuplicatesAndStoredKeywords) {
  make_files(44, true,
             {file_record({'A', "GAMES", "DOOM.ZIP", kDate1991, kTime140530,
                           {"K1=Modem", "WHO=Sysop", "K2=MODEM", "K3=SuperLongKeywordText",
                            "K4=superlongkeywordXYZ"}}),
              file_record({'D', "UTILS", "OLD.ZIP", kDate1991, kTime140530, {"K1=Junk"}}),
              file_record({'A', "GAMES", "index.", kDate1991, kTime140530, {"K1=List"}}),
              file_record({'A', "UTILS", "README.TXT", kDate2013, 0, {"K1=Docs", "K2=docs"}})});
  run();
  EXPECT_EQ(window_lines(), (std::vector<std::string>{
                                "LIB GAMES     File DOOM.ZIP",
                                "     Duplicate keyword \"MODEM\"",
                                "     Duplicate keyword \"superlongkey",
                                "wordXYZ\"",
                                "LIB UTILS     File OLD.ZIP",
                                "LIB GAMES     File index.",
                                "LIB UTILS     File README.TXT",
                                "     Duplicate keyword \"docs\"",
                            }));
  EXPECT_EQ(stored(), (std::vector<std::string>{
                          "doom.zip|GAMES|DOOM.ZIP",
                          "  4018 14:05:30|GAMES|DOOM.ZIP",
                          "modem|GAMES|DOOM.ZIP",
                          "superlongkeyword|GAMES|DOOM.ZIP",
                          "index.|GAMES|index.",
                          "list|GAMES|index.",
                          "readme.txt|UTILS|README.TXT",
                          " 12345 00:00:00|UTILS|README.TXT",
                          "docs|UTILS|README.TXT",
                      }));
}

// The picture is indexed like the screen. The frame stands in columns 18 to 57 with a blank column
// outside it on each side, and the 31 characters of the title fill columns 20 to 50.
TEST(RegenWindow, PictureCells) {
  const uint8_t* pic = REGENPIC();
  auto at = [&](int column, int row) { return std::make_pair(pic[row * 160 + column * 2],
                                                             pic[row * 160 + column * 2 + 1]); };
  using Cell = std::pair<uint8_t, uint8_t>;
  EXPECT_EQ(at(17, 4), Cell(' ', 0x30));
  EXPECT_EQ(at(18, 4), Cell(0xDA, 0x30));
  EXPECT_EQ(at(19, 4), Cell(0xC4, 0x30));
  std::string title;
  for (int column = 20; column <= 50; ++column) {
    title += static_cast<char>(at(column, 4).first);
    EXPECT_EQ(at(column, 4).second, 0x70) << column;
  }
  EXPECT_EQ(title, " Regenerating Library Keywords ");
  EXPECT_EQ(at(51, 4), Cell(0xC4, 0x30));
  EXPECT_EQ(at(56, 4), Cell(0xC4, 0x30));
  EXPECT_EQ(at(57, 4), Cell(0xBF, 0x30));
  EXPECT_EQ(at(58, 4), Cell(' ', 0x30));
  for (int row = 5; row <= 21; ++row) {
    EXPECT_EQ(at(17, row), Cell(' ', 0x30));
    EXPECT_EQ(at(18, row), Cell(0xB3, 0x30));
    EXPECT_EQ(at(19, row), Cell(' ', 0x30));
    EXPECT_EQ(at(56, row), Cell(' ', 0x30));
    EXPECT_EQ(at(57, row), Cell(0xB3, 0x30));
    EXPECT_EQ(at(58, row), Cell(' ', 0x30));
  }
  EXPECT_EQ(at(18, 22), Cell(0xC0, 0x30));
  EXPECT_EQ(at(19, 22), Cell(0xC4, 0x30));
  EXPECT_EQ(at(56, 22), Cell(0xC4, 0x30));
  EXPECT_EQ(at(57, 22), Cell(0xD9, 0x30));
  EXPECT_EQ(at(58, 22), Cell(' ', 0x30));
}

TEST_F(Regen, EmptyFileDatabase) {
  make_files(44, true, {});
  run();
  EXPECT_EQ(window_lines(), std::vector<std::string>{"No files in TALFILES.DAT"});
  EXPECT_TRUE(stored().empty());
}

TEST_F(Regen, LyingRecordsStayInsideTheBuffers) {
  std::string unterminated(44, 'X');  // names without terminators, no field list
  unterminated[0] = 'A';
  std::string too_long = file_record({'A', "BIG", "HUGE.ZIP", kDate1991, 0, {}});
  // Cuts off the NUL that closed the empty list, so the field text starts right at kFileFields.
  too_long.resize(kFileFields);
  too_long += "K1=" + std::string(900, 'q');  // runs past 757 bytes, no terminator
  // The explicit length keeps the NUL. This record follows a longer one, so its empty name also
  // shows that HUGE.ZIP is not carried over.
  std::string too_short("AUTIL\0", 6);        // shorter than the fixed part
  make_files(4, false, {unterminated, too_long, too_short});
  run();
  EXPECT_EQ(window_lines(), (std::vector<std::string>{
                                "LIB XXXXXXXX  File XXXXXXXXXXXX",
                                "LIB BIG       File HUGE.ZIP",
                                "LIB UTIL      File",
                            }));
  std::vector<std::string> rows = stored();
  // Each file gives its name and its date and time, and the cut record one keyword more: 2 + 3 +
  // 2.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "xxxxxxxxxxxx|XXXXXXXX|XXXXXXXXXXXX");
  EXPECT_EQ(rows[2], "huge.zip|BIG|HUGE.ZIP");
  EXPECT_EQ(rows[4], "qqqqqqqqqqqqqqqq|BIG|HUGE.ZIP");  // the cut record's last entry
  EXPECT_EQ(rows[5], "|UTIL|");
}

TEST_F(Regen, ShortRecordKeepsItsLastEntry) {
  // Records stored as long as their text: the last entry has no final NUL
  // and no closing empty entry follows it.
  std::string alpha_modem = file_record({'A', "GAMES", "DOOM.ZIP", kDate1991, 0, {}});
  alpha_modem.resize(kFileFields);
  // 17 counts the NUL between the entries, 8 + 1 + 8; without a length the string would end after
  // Alpha.
  alpha_modem += std::string("K1=Alpha\0K2=Modem", 17);
  std::string only = file_record({'A', "UTILS", "ZIP.EXE", kDate1991, 0, {}});
  only.resize(kFileFields);
  only += "K1=Packer";
  make_files(44, true, {alpha_modem, only});
  run();
  EXPECT_EQ(stored(), (std::vector<std::string>{
                          "doom.zip|GAMES|DOOM.ZIP",
                          "  4018 00:00:00|GAMES|DOOM.ZIP",
                          "alpha|GAMES|DOOM.ZIP",
                          "modem|GAMES|DOOM.ZIP",
                          "zip.exe|UTILS|ZIP.EXE",
                          "  4018 00:00:00|UTILS|ZIP.EXE",
                          "packer|UTILS|ZIP.EXE",
                      }));
}

// The findings of a run whose duplicates fill far more than the window:
// every refused keyword under its file's line, in the log and (no terminal
// here) on standard output, and the closing counts, the stored one read
// back from the file.
TEST_F(Regen, FindingsAreKeptWholeWithTheirCounts) {
  std::vector<std::string> records;
  std::vector<std::string> expected;
  // Two lines for each of 40 files make 80, against 16 rows in the window. Each file offers its
  // name, its date and time, Modem and MODEM; the last is refused, so 40 * 3 are stored.
  for (int i = 0; i < 40; ++i) {
    char name[13];
    std::snprintf(name, sizeof name, "F%03d.ZIP", i);
    records.push_back(file_record({'A', "GAMES", name, kDate1991, 0, {"K1=Modem", "K2=MODEM"}}));
    expected.push_back(std::string("LIB GAMES     File ") + name);
    expected.push_back("     Duplicate keyword \"MODEM\"");
  }
  // A status other than "A" is read and counted, and refuses nothing.
  records.push_back(file_record({'D', "UTILS", "OLD.ZIP", kDate1991, 0, {"K1=Modem"}}));
  make_files(44, true, records);

  testing::internal::CaptureStdout();
  DUPOPEN();
  run();
  // KWCOUNT is evaluated first, when run has already closed the files, and DUPCLOSE puts its
  // result into the closing line.
  std::string closing = DUPCLOSE(KWCOUNT());
  std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(closing,
            "talkwd: 41 files read, 120 keywords stored, 40 duplicates refused "
            "(listed in TALKEYWD.LOG)");
  EXPECT_EQ(stored().size(), 120u);
  std::string lines;
  for (const std::string& e : expected) lines += e + "\n";
  // OLD.ZIP has no LIB line here, unlike in the window, because nothing in it was refused.
  EXPECT_EQ(out, lines);
  std::string log = rmtest::read_file("TALKEYWD.LOG");
  ASSERT_EQ(log.rfind("talkwd regen ", 0), 0u) << log;
  // The inner find stops at the end of the first header line and the outer one, started 2 further
  // on, at the end of the second; the last + 2 steps over its CR LF.
  size_t body = log.find("\r\n", log.find("\r\n") + 2) + 2;  // behind the two header lines
  std::string dos_lines;
  for (const std::string& e : expected) dos_lines += e + "\r\n";
  EXPECT_EQ(log.substr(body),
            dos_lines + "talkwd: 41 files read, 120 keywords stored, 40 duplicates refused\r\n");
}

TEST_F(Regen, FindingsWithoutALogStillCountAndSayWhy) {
  make_files(44, true,
             {file_record({'A', "GAMES", "ONE.ZIP", kDate1991, 0, {"K1=Modem", "K2=modem"}})});
  // Refuses a single open, so it has to stand after make_files and before DUPOPEN: the log meets
  // it, and the record files still open.
  platform::testing::fail_next_opens(1, EACCES);
  testing::internal::CaptureStdout();
  DUPOPEN();
  run();
  std::string closing = DUPCLOSE(KWCOUNT());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(closing,
            "talkwd: 1 file read, 3 keywords stored, 1 duplicate refused "
            "(TALKEYWD.LOG could not be written: Permission denied)");
  EXPECT_EQ(out, "LIB GAMES     File ONE.ZIP\n     Duplicate keyword \"modem\"\n");
}

}  // namespace
