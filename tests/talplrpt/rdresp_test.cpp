// The response reader and the tally store: the file read from its last line
// to its first, line rules (last byte, CR, NUL, tabs, 254 characters), the
// 4- and 5-field forms and their flags, each user's latest submission only,
// entries named by the first answer met, and the first match in list order
// among exact and wildcard entries; lines across and longer than the blocks
// the file is read in.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "talplrpt/rdblock.h"

namespace {

// A line as the polls module writes it: answer from column 45.
std::string resp(const char* name, int question, const char* uid, char sex, char paid,
                 const std::string& answer) {
  char head[64];
  std::snprintf(head, sizeof head, "%-8s%02d %-29s %c %c ", name, question, uid, sex, paid);
  return head + answer + "\r\n";
}

class Rdresp : public HostDir {
 protected:
  void run(const std::string& file) {
    write("talprsps.txt", file);
    RDRESP();
  }
};

TEST_F(Rdresp, TemplatePatternsCountFirstMatch) {
  QNREC* r = QNFIND("POLL1   ");
  for (const char* p : {"y*", "n*", "*"}) ADDENTRY(r, 0, p);
  run(resp("POLL1", 1, "ann", 'F', 'P', "Yes") + resp("POLL1", 1, "bob", 'M', 'F', "YEAH") +
      resp("POLL1", 1, "cy", 'M', 'P', "yes") + resp("POLL1", 1, "di", 'F', 'F', "No") +
      resp("POLL1", 1, "ed", 'M', 'F', "maybe"));
  EXPECT_EQ(entries("POLL1   ", 1), "y* 3/2/2\nn* 1/0/0\n* 1/1/0\n");
}

TEST_F(Rdresp, FirstAnswerMetNamesTheEntry) {
  run(resp("POLL1", 1, "u1", 'M', 'F', "Red") + resp("POLL1", 1, "u2", 'M', 'F', "red") +
      resp("POLL1", 1, "u3", 'M', 'F', "Blue") + resp("POLL1", 2, "u3", 'M', 'F', "a*") +
      resp("POLL1", 2, "u2", 'M', 'F', "A") + resp("POLL1", 2, "u1", 'M', 'F', "abc"));
  // Read from the end: Blue, then red; abc, A and a* each fit no earlier entry.
  EXPECT_EQ(entries("POLL1   ", 1), "Blue 1/1/0\nred 2/2/0\n");
  EXPECT_EQ(entries("POLL1   ", 2), "abc 1/1/0\nA 1/1/0\na* 1/1/0\n");
}

TEST_F(Rdresp, WildcardAnswerCountsLaterAnswers) {
  run(resp("POLL1", 1, "u1", 'M', 'F', "abc") + resp("POLL1", 1, "u2", 'M', 'F', "A") +
      resp("POLL1", 1, "u3", 'M', 'F', "a*"));
  EXPECT_EQ(entries("POLL1   ", 1), "a* 3/3/0\n");
}

TEST_F(Rdresp, OnlyTheLatestSubmissionCounts) {
  std::string file = resp("POLL1", 1, "ann", 'F', 'P', "old") + resp("POLL1", 2, "ann", 'F', 'P', "gone") +
                     resp("POLL1", 1, "bob", 'M', 'F', "x") + resp("POLL1", 1, "ann", 'F', 'P', "new") +
                     resp("POLL1", 2, "ann", 'F', 'P', "kept") +
                     // Another questionnaire counts the same user on its own.
                     resp("POLL2", 1, "ann", 'F', 'P', "other");
  run(file);
  EXPECT_EQ(entries("POLL1   ", 1), "new 1/0/1\nx 1/1/0\n");
  EXPECT_EQ(entries("POLL1   ", 2), "kept 1/0/1\n");
  EXPECT_EQ(entries("POLL2   ", 1), "other 1/0/1\n");
  // Records are made in the order they are met, from the end.
  ASSERT_NE(QNFIRST, nullptr);
  EXPECT_STREQ(QNFIRST->name, "POLL2   ");
}

TEST_F(Rdresp, SubmissionWithoutQuestionOneDoesNotRecordTheUser) {
  run(resp("POLL1", 2, "ann", 'F', 'P', "first") + resp("POLL1", 2, "ann", 'F', 'P', "second"));
  EXPECT_EQ(entries("POLL1   ", 2), "second 1/0/1\nfirst 1/0/1\n");
}

TEST_F(Rdresp, FlagsInFourAndFiveFields) {
  // Lines without an answer; with one flag it is the paid flag.
  run("POLL1   01 four P\r\n"
      "POLL1   01 lower f p\r\n"  // lower case: male and free
      "POLL1   01 female F x\r\n"
      "POLL1   01 paid M P\r\n"
      "POLL1   02 four2 P\r\n");
  EXPECT_EQ(entries("POLL1   ", 1), " 4/3/2\n");
  EXPECT_EQ(entries("POLL1   ", 2), " 1/1/1\n");
}

TEST_F(Rdresp, LineRules) {
  std::string long_answer(300, 'L');
  std::string file =
      "\r\n"
      "short\r\n"  // 8 characters or fewer: skipped
      + resp("POLL1", 1, "nul", 'M', 'P', std::string("a\0b", 3)) +
      "POLL1\t02 tabbed M P" + std::string(20, ' ') + "\tafter tab\n" +  // tab to column 8
      resp("POLL1", 3, "cr", 'M', 'P', "c\rr") + resp("POLL1", 4, "long", 'M', 'P', long_answer) +
      resp("POLL1", 5, "last", 'M', 'P', "final");
  file.resize(file.size() - 2);  // the last line has no line end
  run(file);
  EXPECT_EQ(entries("POLL1   ", 1), "a b 1/1/1\n");
  EXPECT_EQ(entries("POLL1   ", 3), "cr 1/1/1\n");
  EXPECT_EQ(entries("POLL1   ", 4), std::string(254 - 45, 'L') + " 1/1/1\n");
  EXPECT_EQ(entries("POLL1   ", 5), "fina 1/1/1\n");  // its last byte is not read
  // "POLL1\t02": the tab makes "POLL1" plus 3 blanks the name field; the
  // second tab lands "after tab" on column 48.
  EXPECT_EQ(entries("POLL1   ", 2), "   after tab 1/1/1\n");
}

TEST_F(Rdresp, EmptyFileGivesNoResponses) {
  QNREC* r = QNFIND("POLL1   ");
  ADDENTRY(r, 0, "y*");
  run("");
  EXPECT_EQ(entries("POLL1   ", 1), "y* 0/0/0\n");
  EXPECT_EQ(QNFIRST, QNLAST);
}

TEST_F(Rdresp, LinesAcrossReadBlocks) {
  // The file is read in blocks of 1 MiB from its end. A line with a run of
  // CRs is placed across the edge of the last block; lines before it come
  // from the next block. Every user counts once; the long line keeps its head.
  std::string prefix, tail;
  int users = 0;
  for (int i = 0; i < 200; ++i, ++users)
    prefix += resp("BIG", 1, ("u" + std::to_string(i)).c_str(), 'M', 'P', "same");
  while (tail.size() < (size_t{1} << 20) - 300) {
    tail += resp("BIG", 1, ("v" + std::to_string(users)).c_str(), 'M', 'P', "same");
    ++users;
  }
  ASSERT_LE(tail.size(), (size_t{1} << 20) - 200);
  std::string edge = resp("BIG", 2, "edge", 'M', 'P', "head" + std::string(400, '\r') + "tail");
  run(prefix + edge + tail);
  std::string n = std::to_string(users);
  EXPECT_EQ(entries("BIG     ", 1), "same " + n + "/" + n + "/" + n + "\n");
  EXPECT_EQ(entries("BIG     ", 2), "headtail 1/1/1\n");
}

TEST_F(Rdresp, LineLongerThanReadBlocks) {
  // A line of 2.5 MiB runs across three blocks of 1 MiB; the lines after it
  // start in the block where it ends, the lines before it in the one where
  // it starts.
  std::string before, after;
  for (int i = 0; i < 30000; ++i) before += resp("BIG", 1, ("b" + std::to_string(i)).c_str(), 'M', 'P', "x");
  for (int i = 0; i < 30000; ++i) after += resp("BIG", 1, ("a" + std::to_string(i)).c_str(), 'F', 'P', "x");
  std::string huge = resp("BIG", 2, "huge", 'M', 'P', std::string(5 << 19, 'L'));
  run(before + huge + after);
  EXPECT_EQ(entries("BIG     ", 1), "x 60000/30000/60000\n");
  EXPECT_EQ(entries("BIG     ", 2), std::string(254 - 45, 'L') + " 1/1/1\n");
}

TEST_F(Rdresp, ManyLongAnswersKeepTheirOwnText) {
  // Answers of 56 characters, each its own: lines are handed on in batches
  // with their answers' texts; every answer must stay with its line.
  std::string file;
  for (int i = 0; i < 3000; ++i) {
    char answer[64];
    std::snprintf(answer, sizeof answer, "answer %049d", i);
    file += resp("P", 3, ("u" + std::to_string(i)).c_str(), 'M', 'P', answer);
  }
  run(file);
  std::istringstream got(entries("P       ", 3));
  std::set<std::string> rows;
  for (std::string row; std::getline(got, row);) rows.insert(row);
  EXPECT_EQ(rows.size(), 3000u);
  for (int i : {0, 1023, 1024, 1025, 2999}) {
    char row[80];
    std::snprintf(row, sizeof row, "answer %049d 1/1/1", i);
    EXPECT_EQ(rows.count(row), 1u) << row;
  }
}

TEST_F(Rdresp, ThousandsOfNames) {
  // More names than the reader numbers itself: the later ones are found
  // by their name field. Records stand in the order met from the end.
  std::string file;
  for (int i = 0; i < 5000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07d", i);
    file += resp(name, 1, "u", 'M', 'P', i % 2 == 0 ? "even" : "odd");
    file += resp(name, 1, "v", 'F', '-', "EVEN");
  }
  run(file);
  int records = 0;
  bool in_order = true;
  for (QNREC* r = QNFIRST; r != nullptr; r = r->next, ++records) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07d", 4999 - records);
    in_order &= std::string(r->name) == name;
  }
  EXPECT_EQ(records, 5000);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(entries("N0004998", 1), "EVEN 2/1/1\n");
  EXPECT_EQ(entries("N0000001", 1), "EVEN 1/0/0\nodd 1/1/1\n");
}

TEST_F(Rdresp, FirstMatchInListOrderAcrossKinds) {
  struct Case {
    std::vector<const char*> entries;
    const char* answer;
    int expected;  // position of the matching entry, -1 for none
  };
  const Case cases[] = {
      {{"*c", "abc"}, "ABC", 0},      {{"abc", "*c"}, "ABC", 0},
      {{"a@c", "abc", "*"}, "abc", 0}, {{"x", "abc", "a@c"}, "abc", 1},
      {{"x", "a@@", "abc"}, "abc", 1}, {{"abc", "abc"}, "abc", 0},
      {{"a@", "b*"}, "bc", 1},         {{"a@", "b*"}, "abc", -1},
      {{"Yes", "y*"}, "yes", 0},       {{"y*", "Yes"}, "yes", 0},
      {{""}, "", 0},                   {{"x"}, "", -1},
  };
  for (const Case& c : cases) {
    QNFIRST = QNLAST = nullptr;
    QNREC* r = QNFIND("P       ");
    std::vector<ANSENT*> made;
    for (const char* text : c.entries) made.push_back(ADDENTRY(r, 4, text));
    ANSENT* found = ENTFIND(r, 4, c.answer);
    ANSENT* expected = c.expected < 0 ? nullptr : made[c.expected];
    EXPECT_EQ(found, expected) << "answer \"" << c.answer << "\" first entry " << c.entries[0];
  }
}

TEST_F(Rdresp, ExactEntriesMatchRegardlessOfCaseForEveryByte) {
  // Texts of many lengths (across 8-byte words) with every byte value but
  // the wildcards: found through the answer in the other case, and not
  // through an answer one byte different.
  QNREC* r = QNFIND("P       ");
  for (int c = 1; c < 256; ++c) {
    if (c == '*' || c == '@') continue;
    std::string text = "Ab" + std::string(static_cast<size_t>(c % 17), 'q') + static_cast<char>(c) + "Z";
    ANSENT* e = ADDENTRY(r, c % 20, text.c_str());
    std::string other = text;
    for (char& ch : other) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      else if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    EXPECT_EQ(ENTFIND(r, c % 20, other.c_str()), e) << "byte " << c;
    other.back() = 'y';
    EXPECT_EQ(ENTFIND(r, c % 20, other.c_str()), nullptr) << "byte " << c;
  }
}

// Errors end the program through the error window with status 1.
struct BadCase {
  const char* what;
  const char* file;  // null: no talprsps.txt at all
};

TEST_F(Rdresp, BadFileEndsWithStatusOne) {
  const BadCase cases[] = {
      {"missing file", nullptr},
      {"three fields", "POLL1   01 user\r\n"},
      {"question 0", "POLL1   00 user M P answer\r\n"},
      {"question 21", "POLL1   21 user M P answer\r\n"},
      {"no number", "POLL1   xx user M P answer\r\n"},
  };
  for (const BadCase& c : cases) {
    std::remove("talprsps.txt");
    if (c.file != nullptr) write("talprsps.txt", c.file);
    EXPECT_EXIT(RDRESP(), ::testing::ExitedWithCode(1), "") << c.what;
  }
}

TEST_F(Rdresp, ResponseFileThatIsNoRegularFileEndsWithItsError) {
  // A directory has an end position that is no size; a FIFO without a
  // writer holds its reader at the open. Each ends through the error window
  // (bounded by an alarm: a run that never ends is the fault).
  struct Case {
    const char* what;
    int (*make)(const char*);
    const char* message;
  };
  const Case cases[] = {
      {"directory", [](const char* n) { return mkdir(n, 0755); }, "Can't open talprsps.txt!"},
      {"FIFO", [](const char* n) { return mkfifo(n, 0644); }, "Can't open talprsps.txt!"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.make("talprsps.txt"), 0) << c.what;
    auto bounded = [] {
      alarm(20);
      RDRESP();
    };
    EXPECT_EXIT(bounded(), ::testing::ExitedWithCode(1), c.message) << c.what;
    ASSERT_EQ(std::system("rm -rf talprsps.txt"), 0);
  }
}


// ---- The same counts however the reading is split across threads ---------------

// A response file of several read blocks: three questionnaires, users who
// submit twice (the second far down the file, in another block), submissions
// without question 1, answers that differ in case or hold "*" and "@", and
// lines of four fields. Without `wildcards` the answers hold no "*" or "@"
// (none becomes a pattern) and the free ones differ in case too.
std::vector<std::string> generated_lines(int users, bool wildcards = true) {
  uint64_t state = 0x2545F4914F6CDD1DULL;
  auto below = [&](int n) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<int>((state * 0x2545F4914F6CDD1DULL >> 33) % static_cast<uint64_t>(n));
  };
  const char* const names[] = {"ALPHA", "Beta", "gamma  x"};
  const char* const answers[] = {"yes", "YES", "no", "a*", "abc", "@b", "xb", "maybe", "*", "Yes!"};
  const char* const plain[] = {"yes", "YES", "no", "aB", "abc", "Ab", "xb", "maybe", "MAYBE", "Yes!"};
  std::vector<std::string> lines;
  auto submit = [&](int user, int qn) {
    std::string uid = "user" + std::to_string(user);
    int questions = 1 + below(6);
    bool with_one = below(8) != 0;
    for (int q = with_one ? 1 : 2; q <= questions + 1; ++q) {
      std::string answer = below(4) == 0 ? "free " + std::to_string(below(3000))
                           : wildcards   ? answers[below(10)]
                                         : plain[below(10)];
      if (!wildcards && below(3) == 0) answer[0] = 'F';
      if (below(10) == 0) {  // four fields: the paid flag only
        char head[64];
        std::snprintf(head, sizeof head, "%-8s%02d %-29s %c   ", names[qn], q, uid.c_str(),
                      below(2) ? 'P' : '-');
        lines.push_back(head + answer);
      } else {
        char head[64];
        std::snprintf(head, sizeof head, "%-8s%02d %-29s %c %c ", names[qn], q, uid.c_str(),
                      below(3) ? 'M' : 'F', below(2) ? 'P' : '-');
        lines.push_back(head + answer);
      }
    }
  };
  std::vector<std::pair<int, int>> again;
  for (int u = 0; u < users; ++u) {
    int qn = below(3);
    submit(u, qn);
    if (below(5) == 0) again.emplace_back(u, qn);
    // A later submission, some thousands of lines further down.
    if (!again.empty() && below(3) == 0) {
      submit(again.front().first, again.front().second);
      again.erase(again.begin());
    }
  }
  return lines;
}

// The whole store as text: records in order, each question's entries.
std::string store_dump() {
  std::string out;
  for (QNREC* r = QNFIRST; r != nullptr; r = r->next) {
    out += std::string("[") + r->name + "]\n";
    for (int q = 0; q < 20; ++q)
      for (ANSENT* e = r->first[q]; e != nullptr; e = e->next)
        out += std::to_string(q + 1) + " " + e->text + " " + std::to_string(e->total) + "/" +
               std::to_string(e->male) + "/" + std::to_string(e->paid) + "\n";
  }
  return out;
}

// An entry made before the responses are read, as a template makes it.
struct Premade {
  const char* name;  // the name field, 8 characters
  int question;
  const char* text;
};

// The same tally, plainly: lines from the last, each user recorded at its
// line for question 1, the first matching entry in list order.
std::string plain_tally(const std::vector<std::string>& lines,
                        const std::vector<Premade>& premade = {}) {
  struct Entry {
    std::string text;
    int total = 0, male = 0, paid = 0;
  };
  struct Record {
    std::string name;
    std::set<std::string> users;
    std::vector<Entry> entries[20];
  };
  std::vector<Record> records;
  for (const Premade& p : premade) {
    Record* r = nullptr;
    for (Record& x : records)
      if (x.name == p.name) r = &x;
    if (r == nullptr) r = &records.emplace_back(Record{p.name, {}, {}});
    r->entries[p.question - 1].push_back(Entry{p.text});
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    char name[9] = {}, uid[30] = {}, f1[2] = {}, f2[2] = {};
    int q = 0;
    int n = std::sscanf(it->c_str(), "%8c%d%29s%1s%1s", name, &q, uid, f1, f2);
    char sex = n == 5 ? f1[0] : ' ', paid = n == 5 ? f2[0] : f1[0];
    std::string answer = it->size() > 45 ? it->substr(45) : "";
    Record* r = nullptr;
    for (Record& x : records)
      if (x.name == name) r = &x;
    if (r == nullptr) r = &records.emplace_back(Record{name, {}, {}});
    if (r->users.count(uid) != 0) continue;
    std::vector<Entry>& list = r->entries[q - 1];
    Entry* e = nullptr;
    for (Entry& x : list)
      if (PATMATCH(answer.c_str(), x.text.c_str())) {
        e = &x;
        break;
      }
    if (e == nullptr) e = &list.emplace_back(Entry{answer});
    ++e->total;
    e->male += sex != 'F';
    e->paid += paid == 'P';
    if (q == 1) r->users.insert(uid);
  }
  std::string out;
  for (const Record& r : records) {
    out += "[" + r.name + "]\n";
    for (int q = 0; q < 20; ++q)
      for (const Entry& e : r.entries[q])
        out += std::to_string(q + 1) + " " + e.text + " " + std::to_string(e.total) + "/" +
               std::to_string(e.male) + "/" + std::to_string(e.paid) + "\n";
  }
  return out;
}

TEST_F(Rdresp, SameCountsOnEveryThreadSplit) {
  std::vector<std::string> lines = generated_lines(24000);
  std::string file;
  for (const std::string& l : lines) file += l + "\r\n";
  ASSERT_GT(file.size(), size_t{3} << 20);  // several read blocks
  write("talprsps.txt", file);
  const std::string want = plain_tally(lines);
  struct Split {
    const char* what;
    int reading;
  };
  const Split splits[] = {
      {"one thread", 0},
      {"one reading thread", 1},
      {"two reading threads", 2},
  };
  for (const Split& s : splits) {
    QNFIRST = QNLAST = nullptr;
    rdblock::reading_threads = s.reading;
    RDRESP();
    EXPECT_TRUE(store_dump() == want) << s.what;
  }
  rdblock::reading_threads = -1;
}

// Split among counting threads by user, the counts are added up and the
// entries that answers make are made in the order of each answer's first
// counted line, named by that line's text, also where an answer first met
// by one thread was counted earlier by another, and beside entries made
// before (a pattern and an exact text). An answer that would make a pattern
// has the file counted again on one thread.
TEST_F(Rdresp, SplitCountingKeepsEntryOrderAndNames) {
  const std::vector<Premade> premade = {
      {"Beta    ", 2, "y*"}, {"Beta    ", 2, "no"}, {"ALPHA   ", 3, "@b"}};
  struct Case {
    const char* what;
    bool wildcards;
    int counting;
    bool split;  // the split counts to the end
  };
  const Case cases[] = {
      {"two counting threads", false, 2, true},
      {"three counting threads", false, 3, true},
      {"eight counting threads", false, 8, true},
      {"answers that make patterns", true, 3, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = generated_lines(12000, c.wildcards);
    std::string file;
    for (const std::string& l : lines) file += l + "\r\n";
    ASSERT_GT(file.size(), size_t{1} << 20);  // a read block for each reading thread
    write("talprsps.txt", file);
    QNFIRST = QNLAST = nullptr;
    for (const Premade& p : premade) ADDENTRY(QNFIND(p.name), p.question - 1, p.text);
    rdblock::reading_threads = 2;
    rdblock::counting_threads = c.counting;
    RDRESP();
    EXPECT_EQ(rdblock::counted_split, c.split) << c.what;
    EXPECT_TRUE(store_dump() == plain_tally(lines, premade)) << c.what;
  }
  rdblock::reading_threads = rdblock::counting_threads = -1;
}

// A question whose answers are mostly new, free text, is counted through
// the store's look-ups alone once that shows; its answers that come again
// later, equal or equal but for case, still find their entries, on every
// split of the reading.
TEST_F(Rdresp, FreeTextAnswersFindTheirEntries) {
  std::vector<std::string> lines;
  const char* const again[] = {"same", "SAME", "Same answer", "same ANSWER", "free 7"};
  for (int i = 0; i < 12000; ++i) {
    std::string uid = "u" + std::to_string(i);
    lines.push_back(resp("FREE", 1, uid.c_str(), i % 3 == 0 ? 'F' : 'M', i % 2 ? 'P' : '-', "x"));
    // From the end: first answers seen once each, then answers met before.
    std::string answer = i < 6000 ? again[i % 5] : "free " + std::to_string(i % 5500);
    lines.push_back(resp("FREE", 2, uid.c_str(), 'M', '-', answer));
  }
  std::string file;
  for (std::string& l : lines) {
    l.resize(l.size() - 2);  // resp's CR LF
    file += l + "\r\n";
  }
  write("talprsps.txt", file);
  const std::string want = plain_tally(lines);
  for (int reading : {0, 1, 2}) {
    QNFIRST = QNLAST = nullptr;
    rdblock::reading_threads = reading;
    rdblock::counting_threads = 0;
    RDRESP();
    EXPECT_TRUE(store_dump() == want) << reading << " reading threads";
  }
  rdblock::reading_threads = rdblock::counting_threads = -1;
}

}  // namespace
