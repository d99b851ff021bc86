// The response reader's fast paths against its plain ones, on generated
// input: the SIMD field scanner against the plain scanner on random lines
// (blank runs of every white-space kind, signs, long numbers, IDs longer
// than 29, fields past the 64-character window, bytes after the line's
// end), and the threaded reader against the single-thread path on a
// generated response file of several blocks.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "talplrpt/rdblock.h"

namespace {

// A random line as the polls module might write it, or a damaged one.
std::string random_line(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char white[] = {' ', ' ', ' ', ' ', '\t', '\v', '\f', '\r'};
  auto blanks = [&](int most) {
    std::string s(static_cast<size_t>(pick(most + 1)), ' ');
    for (char& c : s) c = white[pick(8)];
    return s;
  };
  auto word = [&](int longest) {
    std::string s(static_cast<size_t>(1 + pick(longest)), 'x');
    for (char& c : s) c = static_cast<char>('!' + pick(94));
    return s;
  };
  std::string line;
  for (int i = 0; i < 8; ++i) line += static_cast<char>(pick(4) == 0 ? ' ' : 'A' + pick(26));
  line += blanks(pick(10) == 0 ? 70 : 3);
  switch (pick(12)) {
    case 0: line += '-'; break;
    case 1: line += '+'; break;
    case 2: line += word(3); break;  // no number
    default: break;
  }
  int digits = pick(10) == 0 ? 1 + pick(15) : 1 + pick(2);
  for (int i = 0; i < digits; ++i) line += static_cast<char>('0' + pick(10));
  int fields = pick(6);  // user ID, flags, answer: how many follow
  if (fields > 0) line += blanks(pick(8) == 0 ? 40 : 2) + word(pick(6) == 0 ? 45 : 20);
  if (fields > 1) line += blanks(3) + word(pick(5) == 0 ? 3 : 1);
  if (fields > 2) line += blanks(3) + word(pick(5) == 0 ? 3 : 1);
  if (fields > 3) line += blanks(3) + word(80);
  if (fields > 4) line += blanks(2);
  if (line.size() > 254) line.resize(254);
  return line;
}

// A line as the polls module writes it ("%-8s%02d %-29s %c %c %s"), often
// with one character after the name field changed to a blank of any kind
// or to another character, or cut short near the flags.
std::string module_line(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string id(static_cast<size_t>(1 + pick(31)), 'x');
  for (char& c : id) c = static_cast<char>('!' + pick(94));
  char head[80];
  std::snprintf(head, sizeof head, "NAME%04d%02d %-29s %c %c ", pick(10000), pick(100), id.c_str(),
                "FM"[pick(2)], "P-"[pick(2)]);
  std::string line = std::string(head) + std::string(static_cast<size_t>(pick(30)), 'a');
  if (pick(2) == 0) {
    const char some[] = {' ', '\t', '\v', '\f', '\r', '\n', 'x', '7', '-', '+'};
    line[static_cast<size_t>(8 + pick(std::min(40, static_cast<int>(line.size()) - 8)))] = some[pick(10)];
  }
  if (pick(4) == 0) line.resize(std::min(line.size(), static_cast<size_t>(40 + pick(8))));
  return line;
}

TEST(FieldScanner, FastScannerAgreesWithThePlainOne) {
  // Both widths of the scan, where the processor has the wider one.
  for (bool wide : {true, false}) {
  SCOPED_TRACE(wide ? "wide" : "narrow");
  bool had = rdblock::wide_scan;
  rdblock::wide_scan = had && wide;
  std::mt19937 rng(20261221);
  int fast = 0, lines = 0;
  for (int n = 0; n < 300000; ++n) {
    std::string line = n % 2 == 0 ? random_line(rng) : module_line(rng);
    if (line.size() <= 8) continue;
    ++lines;
    // The fast scanner sees the line with other bytes after it, as in a
    // block; the plain one a NUL-terminated copy.
    std::string block = line + std::string(rdblock::kSlack + 80, static_cast<char>('a' + n % 26));
    rdblock::Fields quick, plain;
    if (!rdblock::fast_fields(block.data(), line.size(), quick)) continue;
    ++fast;
    rdblock::scan_fields(line.c_str(), line.size(), plain);
    auto at = [](const char* p, const char* base) {
      return p == nullptr ? -1L : static_cast<long>(p - base);
    };
    ASSERT_EQ(quick.read, plain.read) << '"' << line << '"';
    if (plain.read >= 2) {
      ASSERT_EQ(quick.question, plain.question) << '"' << line << '"';
    }
    if (plain.read >= 3) {
      ASSERT_EQ(at(quick.uid, block.data()), at(plain.uid, line.c_str())) << '"' << line << '"';
      ASSERT_EQ(quick.uid_length, plain.uid_length) << '"' << line << '"';
    }
    if (plain.read >= 4) {
      ASSERT_EQ(at(quick.flag1, block.data()), at(plain.flag1, line.c_str())) << '"' << line << '"';
    }
    if (plain.read >= 5) {
      ASSERT_EQ(at(quick.flag2, block.data()), at(plain.flag2, line.c_str())) << '"' << line << '"';
    }
  }
#if defined(__SSE2__)
  // Most lines go the fast way; the rest (signs, fields past the window)
  // are left to the plain scanner.
  EXPECT_GT(fast, lines / 2) << fast << " of " << lines;
#endif
  rdblock::wide_scan = had;
  }
}

// The lines of a file as the block reader hands them on, worked out
// plainly from the whole file: from the last to the first, CRs dropped, a
// NUL read as a blank, at most 254 characters, tabs expanded, the short
// ones left out; the file's last byte ends the last line.
std::vector<std::string> plain_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::string data = file.substr(0, file.empty() ? 0 : file.size() - 1);
  size_t end = data.size();
  for (;;) {
    size_t lf = end == 0 ? std::string::npos : data.rfind('\n', end - 1);
    size_t start = lf == std::string::npos ? 0 : lf + 1;
    char line[255 + rdblock::kSlack] = {};
    int n = 0;
    for (size_t i = start; i < end && n < rdblock::kLineMax; ++i)
      if (data[i] != '\r') line[n++] = data[i] == '\0' ? ' ' : data[i];
    DETAB(line);
    if (std::strlen(line) > 8) lines.emplace_back(line);
    if (lf == std::string::npos) break;
    end = lf;
  }
  return lines;
}

bool keep_line(void* lines, const char* text, size_t length) {
  static_cast<std::vector<std::string>*>(lines)->emplace_back(text, length);
  return true;
}

TEST(BlockReader, CutsAsThePlainReadingOfTheFile) {
  // About 2.3 MiB of lines of every length, with NULs, tabs and lone CRs
  // in some stretches only, so that some pieces and blocks are plain and
  // others not, and CRs and LFs placed at the ends of the 64 KiB pieces
  // and of the blocks. Both widths of the scan.
  std::mt19937 rng(1221);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string file;
  while (file.size() < (size_t{23} << 17)) {
    bool odd = (file.size() >> 18) % 3 == 1;
    int length = pick(10) == 0 ? pick(600) : pick(90);
    for (int i = 0; i < length; ++i) {
      int r = pick(200);
      file += odd && r == 0 ? '\0' : odd && r == 1 ? '\t' : odd && r == 2 ? '\r' : static_cast<char>('!' + pick(90));
    }
    file += pick(3) == 0 ? "\r\n" : "\n";
  }
  for (size_t edge = size_t{1} << 16; edge + 2 < file.size(); edge += size_t{1} << 16) {
    size_t at = edge - 1 + static_cast<size_t>(pick(3));  // the data end is one byte short
    file[at] = pick(2) == 0 ? '\r' : '\n';
  }
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fflush(f);
  std::vector<std::string> expected = plain_lines(file);
  bool had = rdblock::wide_scan;
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide" : "narrow");
    rdblock::wide_scan = had && wide;
    rdblock::Source source;
    source.file = f;
    auto reader = std::make_unique<rdblock::BlockReader>();
    reader->source = &source;
    reader->data_end = static_cast<long>(file.size()) - 1;
    std::vector<std::string> lines;
    for (long k = 0; k < rdblock::block_count(reader->data_end); ++k)
      ASSERT_EQ(reader->cut(k, keep_line, &lines), rdblock::Cut::kDone);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
  rdblock::wide_scan = had;
  std::fclose(f);
}

class ThreadedReader : public HostDir {
 protected:
  void TearDown() override {
    rdblock::reading_threads = -1;
    HostDir::TearDown();
  }
  // Every record's entries with their counts, in store order.
  static std::string store() {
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
};

TEST_F(ThreadedReader, CountsAsTheSingleThreadPath) {
  // About 6 MiB: submissions of 1 to 6 questions by users of three
  // questionnaires and many one-off names, some submitted again, answers in
  // mixed case with a few wildcards, and now and then a tab, a stray CR, a
  // NUL or an over-long line, so that blocks of each kind occur.
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* names[] = {"POLL1", "Survey", "Game of ", "Q3"};
  const char* answers[] = {"Yes", "yes", "NO", "no", "maybe", "a*", "@@", "Red", "red", "Blue", ""};
  std::string file;
  int users = 0;
  while (file.size() < (size_t{6} << 20)) {
    char name[16];
    if (pick(20) == 0) std::snprintf(name, sizeof name, "N%07d", pick(6000));
    else std::snprintf(name, sizeof name, "%s", names[pick(4)]);
    char uid[40];
    std::snprintf(uid, sizeof uid, "user%d", pick(10) == 0 ? pick(users + 1) : users++);
    int questions = 1 + pick(6);
    for (int q = 1; q <= questions; ++q) {
      char head[80];
      std::snprintf(head, sizeof head, "%-8s%02d %-29s %c %c ", name, q, uid, "MF"[pick(2)],
                    "PF"[pick(2)]);
      std::string line = head;
      line += pick(30) == 0 ? "free text " + std::to_string(pick(100000)) : answers[pick(11)];
      switch (pick(200)) {
        case 0: line.insert(line.size() - 1, "\t"); break;
        case 1: line += "\rcr"; break;
        case 2: line += std::string(1, '\0') + "nul"; break;
        case 3: line += std::string(300, 'L'); break;
        default: break;
      }
      file += line + (pick(3) == 0 ? "\n" : "\r\n");
    }
  }
  write("talprsps.txt", file);
  rdblock::reading_threads = 2;  // also where the machine has a single CPU
  RDRESP();
  std::string threaded = store();
  QNFIRST = QNLAST = nullptr;
  rdblock::reading_threads = 0;
  RDRESP();
  std::string single = store();
  EXPECT_GT(threaded.size(), 10000u);
  EXPECT_EQ(threaded, single);
}

}  // namespace
