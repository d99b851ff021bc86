// The template file TALPLRPT.SPC and its two readers: the table loader
// (text from column 11, listed questionnaires only, names without regard to
// case) and the report's reader (ten patterns of at most 40 characters, "^"
// as a blank, exact name fields); and the save through a temporary file.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <string>

#include "host_fixture.h"
#include "screen/screen.h"

namespace {

class Tmpl : public HostDir {
 protected:
  void SetUp() override {
    HostDir::SetUp();
    static char names[3][9];
    const char* listed[] = {"POLL1", "Survey", "Q3"};
    for (int i = 0; i < 3; ++i) {
      PADCPY(names[i], listed[i], 9);
      QNNAMES[i] = names[i];
      QNSLOT[i] = static_cast<int16_t>(i);
    }
    QNCOUNT = 3;
    static char table[3 * TMPLBLK];
    std::memset(table, 0, sizeof table);
    TMPLTAB = table;
  }
  void TearDown() override {
    QNCOUNT = 0;
    TMPLTAB = nullptr;
    HostDir::TearDown();
  }
};

TEST_F(Tmpl, LoaderTakesColumnElevenOn) {
  std::string twelve = "p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11 p12";
  std::string seventy(70, 's');
  write("TALPLRPT.SPC",
        "POLL1   03 y* n* *\r\n"
        "POLL1    4 blank before\r\n"   // one digit after a blank
        "POLL1   5 no blank\r\n"        // one digit: the text loses its first character
        "survey  01 Pacific^Ocean\r\n"  // names compare without regard to case
        "Survey  02 " + twelve + "\r\n"
        "Survey  03 " + seventy + "\r\n"
        "Survey  00 zero\r\n"
        "Survey  21 twenty-one\r\n"
        "Survey  xx nonumber\r\n"
        "Other   01 not listed\r\n"
        "Q3      07\r\n"                 // ends after the number
        "Q3      08 old\r\n"
        "Q3      08 new\r\n"             // a later line replaces an earlier one
        "POLL1   09 last line");         // no line end
  LOADTMPL();
  EXPECT_STREQ(TMPLPTR(0, 3), "y* n* *");
  EXPECT_STREQ(TMPLPTR(0, 4), "blank before");
  EXPECT_STREQ(TMPLPTR(0, 5), "o blank");
  EXPECT_STREQ(TMPLPTR(1, 1), "Pacific^Ocean");
  EXPECT_EQ(std::string(TMPLPTR(1, 2)), twelve);
  EXPECT_EQ(std::string(TMPLPTR(1, 3)), std::string(68, 's'));
  EXPECT_STREQ(TMPLPTR(2, 7), "");
  EXPECT_STREQ(TMPLPTR(2, 8), "new");
  EXPECT_STREQ(TMPLPTR(0, 9), "last line");
  // Nothing else was filled: 00, 21, xx and the unlisted name are skipped.
  int filled = 0;
  for (int p = 0; p < 3; ++p)
    for (int k = 1; k <= 20; ++k) filled += TMPLPTR(p, k)[0] != '\0';
  EXPECT_EQ(filled, 8);
}

TEST_F(Tmpl, NamesEndingInABlankKeepTheirTemplates) {
  // A name of 8 characters whose last is a blank, and shorter names: the
  // saved line pads each to 8 columns, and the next start reads each back
  // into its own questionnaire's slot.
  static char names[3][9];
  const char* listed[] = {"Game of ", "Poll  ", "A B"};
  for (int i = 0; i < 3; ++i) {
    PADCPY(names[i], listed[i], 9);
    QNNAMES[i] = names[i];
  }
  PADCPY(TMPLPTR(0, 1), "chess *", TMPLSLOT);
  PADCPY(TMPLPTR(1, 2), "y* n*", TMPLSLOT);
  PADCPY(TMPLPTR(2, 3), "x", TMPLSLOT);
  ASSERT_EQ(SAVETMPL(), 1);
  EXPECT_EQ(read("TALPLRPT.SPC"), "Game of 01 chess *\r\nPoll    02 y* n*\r\nA B     03 x\r\n");
  std::memset(TMPLTAB, 0, 3 * TMPLBLK);
  LOADTMPL();
  EXPECT_STREQ(TMPLPTR(0, 1), "chess *");
  EXPECT_STREQ(TMPLPTR(1, 2), "y* n*");
  EXPECT_STREQ(TMPLPTR(2, 3), "x");
  // And the next save writes them again.
  ASSERT_EQ(SAVETMPL(), 1);
  EXPECT_EQ(read("TALPLRPT.SPC"), "Game of 01 chess *\r\nPoll    02 y* n*\r\nA B     03 x\r\n");
}

TEST_F(Tmpl, MissingFileLeavesTableEmpty) {
  LOADTMPL();
  for (int k = 1; k <= 20; ++k) EXPECT_EQ(TMPLPTR(0, k)[0], '\0');
}

TEST_F(Tmpl, ReportReaderSplitsPatterns) {
  std::string p45 = std::string(40, 'a') + "bbbbb";
  write("TALPLRPT.SPC",
        "POLL1   03 y* n* *\r\n"
        "POLL1   03 extra\r\n"           // appended behind, in file order
        "POLL1    4 one two\r\n"
        "POLL1   5one  two\r\n"           // the report still reads 5 and both patterns
        "poll1   01 lower\r\n"           // a record of its own
        "Survey  01 Pacific^Ocean\r\n"
        "Survey  02 " + p45 + "\r\n"
        "Survey  03 p1 p2 p3 p4 p5 p6 p7 p8 p9 p10 p11 p12\r\n"
        "Survey  04\r\n"
        "Survey  05 dup dup\r\n");
  RDTMPL();
  EXPECT_EQ(entries("POLL1   ", 3), "y* 0/0/0\nn* 0/0/0\n* 0/0/0\nextra 0/0/0\n");
  EXPECT_EQ(entries("POLL1   ", 4), "one 0/0/0\ntwo 0/0/0\n");
  EXPECT_EQ(entries("POLL1   ", 5), "one 0/0/0\ntwo 0/0/0\n");
  EXPECT_EQ(entries("poll1   ", 1), "lower 0/0/0\n");
  EXPECT_EQ(entries("Survey  ", 1), "Pacific Ocean 0/0/0\n");
  EXPECT_EQ(entries("Survey  ", 2), std::string(40, 'a') + " 0/0/0\nbbbbb 0/0/0\n");
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "p" + std::to_string(i) + " 0/0/0\n";
  EXPECT_EQ(entries("Survey  ", 3), ten);
  EXPECT_EQ(entries("Survey  ", 4), "");
  EXPECT_EQ(entries("Survey  ", 5), "dup 0/0/0\ndup 0/0/0\n");
  int records = 0;
  for (QNREC* r = QNFIRST; r != nullptr; r = r->next) ++records;
  EXPECT_EQ(records, 3);
  // The progress text: the first 11 characters of the last line read, at
  // column 38 of row 10.
  const uint8_t* screen = FRZSEG();
  std::string shown;
  for (int c = 38; c < 49; ++c) shown += static_cast<char>(screen[(10 * 80 + c) * 2]);
  EXPECT_EQ(shown, "Survey  05 ");
}

TEST_F(Tmpl, ReportReaderRejectsBadQuestionNumbers) {
  for (const char* line : {"POLL1   00 x\r\n", "POLL1   21 x\r\n", "POLL1   xx\r\n"}) {
    write("TALPLRPT.SPC", line);
    EXPECT_EXIT(RDTMPL(), ::testing::ExitedWithCode(1), "") << line;
  }
}

TEST_F(Tmpl, SaveWritesNonEmptySlotsInOrder) {
  write("TALPLRPT.SPC", "Gone    01 not listed any more\r\n");
  PADCPY(TMPLPTR(2, 12), "last", TMPLSLOT);
  PADCPY(TMPLPTR(0, 1), "y* n* *", TMPLSLOT);
  PADCPY(TMPLPTR(0, 3), "Pacific^Ocean", TMPLSLOT);
  PADCPY(TMPLPTR(1, 20), std::string(68, 'z').c_str(), TMPLSLOT);
  EXPECT_EQ(SAVETMPL(), 1);
  EXPECT_EQ(read("TALPLRPT.SPC"),
            "POLL1   01 y* n* *\r\n"
            "POLL1   03 Pacific^Ocean\r\n"
            "Survey  20 " + std::string(68, 'z') + "\r\n"
            "Q3      12 last\r\n");
  // A save of an empty table leaves an empty file; no temporary file stays.
  std::memset(TMPLTAB, 0, 3 * TMPLBLK);
  EXPECT_EQ(SAVETMPL(), 1);
  EXPECT_EQ(read("TALPLRPT.SPC"), "");
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0);
}

TEST_F(Tmpl, FailedSaveKeepsThePreviousFile) {
  write("TALPLRPT.SPC", "POLL1   01 keep me\r\n");
  PADCPY(TMPLPTR(0, 1), "new text that cannot be written", TMPLSLOT);
  // A file-size limit of 8 bytes makes the write fail as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{}, tiny{8, 8};
  getrlimit(RLIMIT_FSIZE, &old);
  tiny.rlim_max = old.rlim_max;
  setrlimit(RLIMIT_FSIZE, &tiny);
  int saved = SAVETMPL();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(read("TALPLRPT.SPC"), "POLL1   01 keep me\r\n");
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0);
}

}  // namespace
