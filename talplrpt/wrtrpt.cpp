// WRTRPT writes the tally store to TALPLRPT.TXT, a DOS text file of pages
// separated by form feeds: each questionnaire starts a page, each question
// with entries gets a block of one row per entry (male, female, paid, free
// and overall counts with their percentages) and a totals line. PAGEHDR
// begins a page, NEEDLNS keeps blocks within a page's 52 lines, PCTTXT is
// the three-character percentage. The report is written to a temporary file
// and replaces the previous one only when it was written whole.
#include <cstdio>
#include <cstring>

#include "talplrpt/talplrpt.h"

namespace {

FILE* report = nullptr;
int page = 0;        // pages begun so far
int lines_left = 0;  // of the page's 52 lines for question blocks
char date_text[10];
char time_text[6];

}  // namespace

const char* PCTTXT(int32_t count, int32_t total) {
  static char text[4];
  int64_t divisor = total == 0 ? 1 : total;
  int64_t p = (static_cast<int64_t>(count) * 100 + divisor / 2) / divisor;
  if (p >= 0 && p <= 99) std::snprintf(text, sizeof text, "%2d%%", static_cast<int>(p));
  else if (p == 100) std::snprintf(text, sizeof text, "100");
  else std::snprintf(text, sizeof text, "***");
  return text;
}

void PAGEHDR(int lines) {
  if (++page == 1) {
    std::snprintf(date_text, sizeof date_text, "%s", NCEDAT(TODAY()));
    std::snprintf(time_text, sizeof time_text, "%-5.5s", NCTIME(NOW()));
  } else {
    std::fputc('\f', report);
  }
  char page_text[16];
  std::snprintf(page_text, sizeof page_text, "Page %d", page);
  std::fprintf(report, "\nPOLLS AND QUESTIONNAIRES REPORT %28s   %s %10s\n\n\n\n", date_text,
               time_text, page_text);
  std::fprintf(report, "%79s\n", "Male     Female     Paid      Free     Overall");
  std::fprintf(report, "%79s\n", "-------   -------   -------   -------    -------");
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
  char temp[TMPNAMSZ];
  report = TMPOPEN("TALPLRPT.TXT", temp);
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
        char text[32];
        std::snprintf(text, sizeof text, "%.14s .............", e->text);
        text[14] = '\0';
        char pct[5][4];
        std::memcpy(pct[0], PCTTXT(e->male, male), 4);
        std::memcpy(pct[1], PCTTXT(e->total - e->male, female), 4);
        std::memcpy(pct[2], PCTTXT(e->paid, paid), 4);
        std::memcpy(pct[3], PCTTXT(e->total - e->paid, free), 4);
        std::memcpy(pct[4], PCTTXT(e->total, total), 4);
        std::fprintf(report, "\n%11s   %.14s %4d(%3s) %4d(%3s) %4d(%3s) %4d(%3s) %5d(%3s)",
                     first ? label : "", text, e->male, pct[0], e->total - e->male, pct[1],
                     e->paid, pct[2], e->total - e->paid, pct[3], e->total, pct[4]);
        first = false;
      }
      std::fprintf(report, "\n%34s %9s %9s %9s %10s", "----", "----", "----", "----", "-----");
      std::fprintf(report, "\n%33d %9d %9d %9d %10d\n", male, female, paid, free, total);
    }
  }
  if (!TMPDONE(report, temp, "TALPLRPT.TXT")) {
    report = nullptr;
    RPTERR("  Can't write TALPLRPT.TXT!");
  }
  report = nullptr;
}
