// WRTRPT writes the tally store to TALPLRPT.TXT, a DOS text file of pages
// separated by form feeds: each questionnaire starts a page, each question
// with entries gets a block of one row per entry (male, female, paid, free
// and overall counts with their percentages) and a totals line. PAGEHDR
// begins a page, NEEDLNS keeps blocks within a page's 52 lines, PCTTXT is
// the three-character percentage. The report is written to a temporary file
// and replaces the previous one only when it was written whole. Its lines
// end in CR LF, put here, and the file is written byte for byte: no text in
// the store holds an LF that a text-mode file would have to turn into CR LF.
#include <cstdio>
#include <cstring>

#include "talplrpt/talplrpt.h"

namespace {

FILE* report = nullptr;
int page = 0;        // pages begun so far
int lines_left = 0;  // of the page's 52 lines for question blocks
char date_text[10];
char time_text[6];

// A large report is mostly rows: they are formatted here and written in
// large pieces.
char out[1 << 16];
size_t used = 0;

void flush_out() {
  if (used > 0) std::fwrite(out, 1, used, report);
  used = 0;
}

void put_text(const char* text, size_t length) {
  if (used + length > sizeof out) flush_out();
  std::memcpy(out + used, text, length);
  used += length;
}

// The value right-aligned in `width` columns at `at`, as "%*d" writes it (a
// wider number takes the room it needs); returns the end.
char* put_number(char* at, int32_t value, int width) {
  char digits[16];
  int n = 0;
  int64_t v = value < 0 ? -int64_t{value} : value;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad) *at++ = ' ';
  while (n > 0) *at++ = digits[--n];
  return at;
}

// One group of a row: " %4d(%3s)", or " %5d(%3s)" for the overall group.
char* put_group(char* at, int32_t count, int32_t total, int width) {
  *at++ = ' ';
  at = put_number(at, count, width);
  *at++ = '(';
  std::memcpy(at, PCTTXT(count, total), 3);
  at[3] = ')';
  return at + 4;
}

}  // namespace

const char* PCTTXT(int32_t count, int32_t total) {
  static char text[4];
  int64_t divisor = total == 0 ? 1 : total;
  int64_t p = (static_cast<int64_t>(count) * 100 + divisor / 2) / divisor;
  if (p >= 0 && p <= 99) {  // "%2d%%"
    text[0] = p < 10 ? ' ' : static_cast<char>('0' + p / 10);
    text[1] = static_cast<char>('0' + p % 10);
    text[2] = '%';
  } else {
    std::memcpy(text, p == 100 ? "100" : "***", 3);
  }
  text[3] = '\0';
  return text;
}

void PAGEHDR(int lines) {
  if (++page == 1) {
    std::snprintf(date_text, sizeof date_text, "%s", NCEDAT(TODAY()));
    std::snprintf(time_text, sizeof time_text, "%-5.5s", NCTIME(NOW()));
  } else {
    put_text("\f", 1);
  }
  char page_text[16];
  std::snprintf(page_text, sizeof page_text, "Page %d", page);
  char header[400];
  int length = std::snprintf(header, sizeof header,
                             "\r\nPOLLS AND QUESTIONNAIRES REPORT %28s   %s %10s\r\n\r\n\r\n\r\n"
                             "%79s\r\n%79s\r\n",
                             date_text, time_text, page_text,
                             "Male     Female     Paid      Free     Overall",
                             "-------   -------   -------   -------    -------");
  put_text(header, static_cast<size_t>(length));
  lines_left = 52 - lines;
}

void NEEDLNS(int lines) {
  if (lines_left == 52) {
    lines_left = 52 - lines;
    return;
  }
  lines_left -= lines;
  if (lines_left < 0) PAGEHDR(lines);
}

void WRTRPT() {
  platform::DosReplace replace;
  report = TMPOPEN("TALPLRPT.TXT", replace, true);
  if (report == nullptr) RPTERR("  Can't open TALPLRPT.TXT!");
  page = 0;
  for (const QNREC* record = QNFIRST; record != nullptr; record = record->next) {
    PAGEHDR(0);
    for (int k = 1; k <= 20; ++k) {
      int32_t male = 0, female = 0, paid = 0, free = 0, total = 0;
      int entries = 0;
      for (const ANSENT* e = record->first[k - 1]; e != nullptr; e = e->next) {
        male += e->male;
        female += e->total - e->male;
        paid += e->paid;
        free += e->total - e->paid;
        total += e->total;
        ++entries;
      }
      if (entries == 0) continue;
      char label[16];
      std::snprintf(label, sizeof label, "%-8s %02d", record->name, k);
      NEEDLNS(entries + 3);
      bool first = true;
      for (const ANSENT* e = record->first[k - 1]; e != nullptr; e = e->next) {
        // "\n%11s   %.14s": the label or blanks, then the text cut at 14
        // characters and filled with a blank and dots.
        // A row takes at most 2 + 11 + 3 + 14 + 5 * 18 bytes.
        if (used + 160 > sizeof out) flush_out();
        char* at = out + used;
        std::memcpy(at, "\r\n", 2);
        std::memcpy(at + 2, first ? label : "           ", 11);
        std::memcpy(at + 13, "   ", 3);
        size_t n = 0;
        while (n < 14 && e->text[n] != '\0') ++n;
        std::memcpy(at + 16, e->text, n);
        std::memcpy(at + 16 + n, " .............", 14 - n);
        at += 30;
        at = put_group(at, e->male, male, 4);
        at = put_group(at, e->total - e->male, female, 4);
        at = put_group(at, e->paid, paid, 4);
        at = put_group(at, e->total - e->paid, free, 4);
        at = put_group(at, e->total, total, 5);
        used = static_cast<size_t>(at - out);
        first = false;
      }
      char totals[160];
      int length = std::snprintf(totals, sizeof totals,
                                 "\r\n%34s %9s %9s %9s %10s\r\n%33d %9d %9d %9d %10d\r\n",
                                 "----", "----", "----", "----", "-----", male, female, paid, free, total);
      put_text(totals, static_cast<size_t>(length));
    }
  }
  flush_out();
  if (!TMPDONE(report, replace)) {
    report = nullptr;
    RPTERR("  Can't write TALPLRPT.TXT!");
  }
  report = nullptr;
}
