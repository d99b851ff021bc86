// EDTTMPL, the template editor: walks the questions of one questionnaire,
// showing each question's text (with its colour sequences interpreted) and
// editing its template slot of TMPLTAB in place. Enter and PgDn go on, PgUp
// goes back one question, Esc (or Esc on the help window) abandons the run.
// Going past the last question completes the run, which rewrites
// TALPLRPT.SPC (SAVETMPL): only a successful save is reported as "Template
// Created!"; a failed one shows the error window and keeps the templates in
// memory for the next run. Reads the question texts from talpolls.mcv.
#include <cstring>
#include <string>

#include "screen/screen.h"
#include "talplrpt/talplrpt.h"
#include "talplrpt/tmplkey.h"

int16_t TMPLQNO = 0;
int16_t TMPLQUIT = 0;
int16_t TMPLBACK = 0;

namespace {

// Text of question k of the questionnaire in the given slot, line ends as CR LF.
std::string question_text(int slot, int k) {
  return CRLFMSG(QNTXTMSG + 20 * slot + k);
}

// Steps to the next question that has a text; false when there is none.
bool next_question(int slot, std::string& text) {
  if (TMPLQNO >= 20) return false;
  text = question_text(slot, TMPLQNO + 1);
  if (text.empty()) return false;
  ++TMPLQNO;
  return true;
}

void show_question(int position, const std::string& text) {
  CURSIZ(0);
  SSTATR(0x70);
  LOCATE(26, 0);
  PRINTF("%8s", QNNAMES[position]);
  LOCATE(75, 0);
  PRINTF("%2.2d", TMPLQNO);

  SETWIN(nullptr, 2, 2, 78, 15, 1);
  SSTATR(7);
  LOCATE(2, 2);
  ANSION(1);
  PRINTF("%c", 12);  // clears the window
  PRINTF("%s", text.c_str());
  ANSION(0);
  RSTWIN();
}

// The slot keeps its text NUL-terminated with the rest NUL, as the table does.
void tidy_slot(char* slot) {
  const size_t length = std::strlen(slot);
  std::memset(slot + length, 0, static_cast<size_t>(TMPLSLOT) - length);
}

// "Template Created!" after a successful save, the error window otherwise;
// either waits for a key.
void save_templates() {
  CURSIZ(0);
  if (SAVETMPL()) {
    EXPLODETO(HLPIMG, 13, 0, 65, 4, 13, 5);
    PROFF(0, 0);
  } else {
    ERRWIN("  Can't write TALPLRPT.SPC!");
  }
  GETCHC();
}

}  // namespace

void EDTTMPL(int position) {
  const int slot = QNSLOT[position];
  CURSIZ(0);
  EXPLODE(EDTIMG, 0, 0, 79, 16);
  EXPLODE(EDTIMG, 4, 19, 75, 23);
  PROFF(0, 0);
  TMPLQUIT = 0;

  std::string text;
  bool complete = !next_question(slot, text);
  while (!complete) {
    show_question(position, text);
    CURSIZ(1);
    TMPLBACK = 0;
    char* field = TMPLPTR(position, TMPLQNO);
    const int left = EDTLIN(6, 21, TMPLSLOT, field, TMPLKEY, 0);
    tidy_slot(field);
    if (left == 0 || TMPLQUIT) break;
    if (TMPLBACK) {
      if (TMPLQNO > 1) {
        --TMPLQNO;
        text = question_text(slot, TMPLQNO);
      }
      continue;
    }
    complete = !next_question(slot, text);
  }
  if (complete) save_templates();

  CURSIZ(0);
  std::memcpy(FRZSEG(), SAVSCN, sizeof SAVSCN);
  UNFREZ();
}
