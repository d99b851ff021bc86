// The template table and its file TALPLRPT.SPC (one line per template:
// name in columns 0-7, question number in 8-9, a blank, the text).
// LOADTMPL fills TMPLTAB from the file at start-up, taking the text from
// column 11 of each line of a listed questionnaire (names compared without
// regard to case or trailing blanks); SAVETMPL rewrites the
// file from the table, one "%-8s%2.2d %s" line per non-empty slot, through a
// temporary file so that a failed save keeps the previous file.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "talplrpt/fields.h"
#include "talplrpt/talplrpt.h"

char* TMPLTAB = nullptr;

namespace {

void trim_blanks(char* text) {
  size_t end = std::strlen(text);
  while (end > 0 && text[end - 1] == ' ') --end;
  text[end] = '\0';
}

// A listed name (at most 8 characters) against a trimmed name field.
bool same_name(const char* listed, const char* field) {
  char name[9];
  PADCPY(name, listed, sizeof name);
  trim_blanks(name);
  return SAMEAS(name, field);
}

}  // namespace

bool TMPLLINE(FILE* file, char (&line)[255]) {
  if (std::fgets(line, sizeof line, file) == nullptr) return false;
  size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  DETAB(line);
  return true;
}

void LOADTMPL() {
  FILE* file = platform::dos_fopen("TALPLRPT.SPC", "r");
  if (file == nullptr) return;
  char line[255];
  while (TMPLLINE(file, line)) {
    size_t length = std::strlen(line);
    if (length <= 8) continue;

    fields::Scanner scan{line + 8, line + length};
    int question = 0;
    if (!scan.number(question) || question < 1 || question > 20) continue;

    // The saved line pads the name to 8 columns, so a name that ends in a
    // blank ("Game of ") reads back as its blank-padded field: both sides
    // are compared without their trailing blanks.
    char name[9];
    std::memcpy(name, line, 8);
    name[8] = '\0';
    trim_blanks(name);
    int position = 0;
    while (position < QNCOUNT && !same_name(QNNAMES[position], name)) ++position;
    if (position == QNCOUNT) continue;

    PADCPY(TMPLPTR(position, question), length > 11 ? line + 11 : "", TMPLSLOT);
  }
  std::fclose(file);
}

int SAVETMPL() {
  if (QNCOUNT == 0) return 1;
  platform::DosReplace replace;
  FILE* file = TMPOPEN("TALPLRPT.SPC", replace);
  if (file == nullptr) return 0;
  for (int position = 0; position < QNCOUNT; ++position) {
    for (int question = 1; question <= 20; ++question) {
      const char* slot = TMPLPTR(position, question);
      if (slot[0] != '\0') std::fprintf(file, "%-8s%2.2d %s\n", QNNAMES[position], question, slot);
    }
  }
  return TMPDONE(file, replace);
}
