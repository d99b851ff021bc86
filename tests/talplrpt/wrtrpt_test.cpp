// The report writer: PCTTXT's rounding and its three-column forms, the page
// header, rows and totals of a block, the page budget of 52 lines, the empty
// store, and a report that cannot be written leaving the previous one.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

std::string sp(int n) { return std::string(n, ' '); }

// One row of the table: the count and total given to PCTTXT and the text it must return, which is
// three characters wide in every row.
struct PctCase {
  int32_t count, total;
  const char* text;
};

TEST(Pcttxt, Table) {
  // Halves round up, so 1 of 200 (0.5) gives 1% while 1 of 201 (just under 0.5) gives 0%. A full
  // 100 takes the place of the percent sign, and a count that is negative or above its total gives
  // asterisks. The rows of 40000 and more go past the range of 16-bit arithmetic.
  const PctCase cases[] = {
      {3, 3, "100"},   {1, 3, "33%"},   {2, 3, "67%"},  {1, 200, " 1%"}, {1, 201, " 0%"},
      {0, 0, " 0%"},   {0, 5, " 0%"},   {1, 2, "50%"},  {199, 200, "100"},  // 99.5 goes up
      {5, 4, "***"},   {-1, 2, "***"},  {9, 10, "90%"}, {70000, 70000, "100"},
      {40000, 80000, "50%"},            {1, 0, "100"},  // a total of 0 counts as 1
  };
  for (const PctCase& c : cases)
    EXPECT_STREQ(PCTTXT(c.count, c.total), c.text) << c.count << " of " << c.total;
}

class Report : public HostDir {
 protected:
  // The clock is fixed because the page header prints the date and time, which header() below
  // spells out as constants.
  void SetUp() override {
    HostDir::SetUp();
    platform::testing::set_clock(platform::testing::local_time(1994, 3, 5, 14, 7, 30));
  }
  void TearDown() override {
    platform::testing::use_real_clock();
    HostDir::TearDown();
  }
  // `question` counts from 1 as the report prints it, while ADDENTRY takes it from 0. The female
  // and free columns have no field here: they come out as total - male and total - paid, so 3, 2,
  // 1 prints as 2, 1, 1, 2, 3.
  static ANSENT* entry(QNREC* r, int question, const char* text, int total, int male, int paid) {
    ANSENT* e = ADDENTRY(r, question - 1, text);
    e->total = total;
    e->male = male;
    e->paid = paid;
    return e;
  }
  // The pages of TALPLRPT.TXT, split at the form feeds.
  static std::vector<std::string> pages() {
    std::vector<std::string> out;
    std::string all = read("TALPLRPT.TXT"), page;
    for (char c : all) {
      if (c == '\f') {
        out.push_back(page);
        page.clear();
      } else {
        page += c;
      }
    }
    // What follows the last form feed is a page too, even when empty, so n form feeds give n + 1
    // pages.
    out.push_back(page);
    return out;
  }
  static int line_ends(const std::string& s) {
    int n = 0;
    // Comparing i + 1 with the size keeps an empty string out of the loop; size() - 1 would wrap
    // around.
    for (size_t i = 0; i + 1 < s.size(); ++i) n += s[i] == '\r' && s[i + 1] == '\n';
    return n;
  }
};

const std::string kHeads = sp(33) + "Male     Female     Paid      Free     Overall\r\n" + sp(31) +
                           "-------   -------   -------   -------    -------\r\n";

// The page number is right-aligned in 10 columns: "Page 1" has 6 characters and gets 4 spaces. The
// header holds 7 line ends, two of them from kHeads, which PageBudget counts on.
std::string header(int page) {
  std::string number = "Page " + std::to_string(page);
  return "\r\nPOLLS AND QUESTIONNAIRES REPORT " + sp(19) + "05-MAR-94   14:07 " +
         sp(10 - static_cast<int>(number.size())) + number + "\r\n\r\n\r\n\r\n" + kHeads;
}

TEST_F(Report, PageOfOneQuestionnaire) {
  QNREC* r = QNFIND("POLL1   ");
  entry(r, 1, "y*", 3, 2, 1);
  entry(r, 1, "n*", 1, 0, 1);
  entry(r, 1, "*", 0, 0, 0);
  entry(r, 3, "", 2, 1, 0);
  entry(r, 3, "Thirteen char", 1, 1, 1);
  entry(r, 3, "A much longer answer", 1, 0, 0);
  // A questionnaire without answers prints no block but still takes a page, which is why the
  // expected text ends with a form feed and the header of page 2.
  QNREC* empty = QNFIND("NOANSWER");
  (void)empty;
  WRTRPT();
  const std::string dashes = "\r\n" + sp(30) + "----" + sp(6) + "----" + sp(6) + "----" + sp(6) +
                             "----" + sp(6) + "-----";
  // Each percentage is a share of its own column's sum: in question 3 the free column adds up to
  // 3, so 2 gives 67%. Answer texts fill 13 columns, padded with dots or cut.
  std::string expected =
      header(1) +
      "\r\nPOLL1    01   y* ...........    2(100)    1(50%)    1(50%)    2(100)     3(75%)"
      "\r\n              n* ...........    0( 0%)    1(50%)    1(50%)    0( 0%)     1(25%)"
      "\r\n              * ............    0( 0%)    0( 0%)    0( 0%)    0( 0%)     0( 0%)" +
      dashes + "\r\n" + sp(32) + "2" + sp(9) + "2" + sp(9) + "2" + sp(9) + "2" + sp(10) + "4\r\n" +
      "\r\nPOLL1    03    .............    1(50%)    1(50%)    0( 0%)    2(67%)     2(50%)"
      "\r\n              Thirteen char     1(50%)    0( 0%)    1(100)    0( 0%)     1(25%)"
      "\r\n              A much longer     0( 0%)    1(50%)    0( 0%)    1(33%)     1(25%)" +
      dashes + "\r\n" + sp(32) + "2" + sp(9) + "2" + sp(9) + "1" + sp(9) + "3" + sp(10) + "4\r\n" +
      "\f" + header(2);
  EXPECT_EQ(read("TALPLRPT.TXT"), expected);
}

TEST_F(Report, LargeCountsWidenTheirColumns) {
  QNREC* r = QNFIND("BIG     ");
  entry(r, 1, "yes", 123456, 100000, 40000);
  entry(r, 1, "no", 40000, 0, 40000);
  WRTRPT();
  std::string report = read("TALPLRPT.TXT");
  // Counts too wide for their column are printed in full and push the rest of the line to the
  // right. The female share is 23456 of 63456, or 37%.
  EXPECT_NE(report.find("BIG      01   yes .......... 100000(100) 23456(37%) 40000(50%) 83456(100) 123456(76%)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\n" + sp(27) + "100000     63456     80000     83456     163456\r\n"), std::string::npos)
      << report;
}

TEST_F(Report, EmptyStoreGivesEmptyFile) {
  // The old content shows that an empty store replaces the file instead of leaving it alone.
  write("TALPLRPT.TXT", "old report");
  WRTRPT();
  EXPECT_TRUE(exists("TALPLRPT.TXT"));
  EXPECT_EQ(read("TALPLRPT.TXT"), "");
}

TEST_F(Report, PageBudget) {
  auto block = [](QNREC* r, int question, int entries) {
    for (int i = 0; i < entries; ++i) entry(r, question, ("e" + std::to_string(i)).c_str(), 1, 1, 1);
  };
  // 60 entries on a fresh page stay together; the next block starts a page.
  QNREC* a = QNFIND("A       ");
  block(a, 1, 60);
  block(a, 2, 1);
  // 49 entries fill the 52 lines exactly; one more block goes on.
  QNREC* b = QNFIND("B       ");
  block(b, 1, 49);
  block(b, 2, 1);
  // 13 + 39 lines fit; the third block does not.
  QNREC* c = QNFIND("C       ");
  block(c, 4, 10);
  block(c, 5, 36);
  block(c, 9, 1);
  WRTRPT();
  std::vector<std::string> p = pages();
  ASSERT_EQ(p.size(), 6u);
  // A block takes its entries plus 3 lines, for the dashes, the sums and the closing line end: 60
  // entries make 63, and 10 and 36 entries make 13 + 39 = 52.
  const int blocks[] = {63, 4, 52, 4, 52, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(line_ends(p[i]), 7 + blocks[i]) << "page " << i + 1;
    EXPECT_NE(p[i].find("Page " + std::to_string(i + 1) + "\r\n"), std::string::npos);
  }
  EXPECT_NE(p[1].find("A        02"), std::string::npos);
  EXPECT_NE(p[5].find("C        09"), std::string::npos);
}

TEST_F(Report, FailedWriteKeepsThePreviousReport) {
  write("TALPLRPT.TXT", "previous report\r\n");
  QNREC* r = QNFIND("POLL1   ");
  entry(r, 1, "y*", 1, 1, 1);
  auto too_big = [] {
    // By default SIGXFSZ would kill the process at the size limit; ignored, it lets the write fail
    // with an error that WRTRPT can handle. The limit of 100 bytes is less than one page header.
    // EXPECT_EXIT runs this in a child process, so neither setting reaches the other tests.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny{};
    tiny.rlim_cur = tiny.rlim_max = 100;
    setrlimit(RLIMIT_FSIZE, &tiny);
    WRTRPT();
  };
  EXPECT_EXIT(too_big(), ::testing::ExitedWithCode(1), "");
  auto cannot_create = [] {
    platform::testing::fail_next_opens(5000, EROFS);
    WRTRPT();
  };
  EXPECT_EXIT(cannot_create(), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read("TALPLRPT.TXT"), "previous report\r\n");
  // Only the report itself may remain; -A also counts names that begin with a dot.
  EXPECT_EQ(std::system("test $(ls -A | wc -l) -eq 1"), 0);
}

}  // namespace
