// RDTMPL turns the templates of TALPLRPT.SPC into tally entries for the
// report: each line is split as "%8c%d" and up to ten patterns of at most 40
// non-blank characters, "^" in a pattern standing for a blank; a question
// number outside 1 to 20 is a bad template file.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "talplrpt/fields.h"
#include "talplrpt/talplrpt.h"

void RDTMPL() {
  FILE* file = platform::dos_fopen("talplrpt.spc", "r");
  if (file == nullptr) return;
  char line[255];
  while (TMPLLINE(file, line)) {
    if (std::strlen(line) <= 8) continue;

    char progress[12];
    PADCPY(progress, line, sizeof progress);
    SHOWPROG(progress);

    fields::Scanner scan{line, line + std::strlen(line)};
    char name[9] = {};
    int question = 0;
    scan.chars(8, name);
    if (!scan.number(question) || question < 1 || question > 20) {
      std::fclose(file);
      RPTERR("     Bad template file!");
    }
    QNREC* record = QNFIND(name);
    char pattern[41];
    for (int n = 0; n < 10 && scan.word(40, pattern); ++n) {
      for (char* c = pattern; *c != '\0'; ++c)
        if (*c == '^') *c = ' ';
      ADDENTRY(record, question - 1, pattern);
    }
  }
  std::fclose(file);
}
