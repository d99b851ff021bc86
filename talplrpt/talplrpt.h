// The poll report utility: the driver with its questionnaire list, stored
// screens, progress and error windows (loadqns.cpp, scrinit.cpp, scnimg.cpp,
// genrpt.cpp, rpterr.cpp, detab.cpp), the template table and its file
// TALPLRPT.SPC (loadtmpl.cpp, rdtmpl.cpp), the tally store filled from
// talprsps.txt (qnfind.cpp, patmatch.cpp, rdresp.cpp; their private headers
// are tally.h, rdblock.h and hashtab.h), the report writer of
// TALPLRPT.TXT (wrtrpt.cpp), the safe replacement of output files
// (tmpopen.cpp), and the interactive screens: main menu, questionnaire
// picker, template editor and its key check (mainmenu.cpp, pickqn.cpp,
// edttmpl.cpp, tmplkey.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/core.h"
#include "platform/dos.h"

// ---- Questionnaire list, screens and driver ---------------------------------

extern int16_t QNCOUNT;        // questionnaires listed, 0 to 10
extern char* QNNAMES[10];      // 9 bytes each: name of at most 8, NUL-filled
extern int16_t QNSLOT[10];     // slot 0 to 9 in talpolls.mcv of each list position
extern MSGBLK* QNMBK;          // talpolls.mcv, open from start-up to FINISH
extern uint8_t SAVSCN[4000];   // the text screen as it was when the program started

// The four stored screens (80 x 25 character/attribute cells), adapted to a
// monochrome display once by SCRINIT.
extern uint8_t WINIMG[4000];   // error, "Generating Report", "Reading Data", main menu
extern uint8_t EDTIMG[4000];   // editor frame and template box
extern uint8_t HLPIMG[4000];   // "Template Created!" and the help window
extern uint8_t PICKIMG[4000];  // questionnaire picker

// Message numbers in talpolls.mcv.
constexpr int QNNAMMSG = 4;        // 4 + slot: name of the questionnaire
constexpr int QNTXTMSG = 13;       // 13 + 20 * slot + k: text of question k (1 to 20)

void LOADQNS();
void SCRINIT();
void GENRPT();
[[noreturn]] void RPTERR(const char* message);
void* RPTALLOC(uint16_t size);
// From here on a failed allocation anywhere in the program (operator new)
// ends through RPTERR with the out-of-memory message, as RPTALLOC does.
void RPTMEM();
void READWIN();
void SHOWPROG(const char* text);
// The progress of a reader that shows every line of a large file: the text
// of the line (its first 11 characters) is held back and printed through
// SHOWPROG once every few hundred lines, as the display is drawn no more
// often than that anyway; PROGDONE prints what is held back, so the screen
// ends exactly as if SHOWPROG had printed every line. Lines whose text holds
// control characters, which act when printed, are printed at once.
void PROGLINE(const char* line, size_t length);
void PROGDONE();
void GENWIN();
void ERRWIN(const char* message);
void DETAB(char* line);        // line in a buffer of 255 bytes
void FINISH();

// ---- Template table and file (loadtmpl.cpp, rdtmpl.cpp) ---------------------

constexpr int TMPLSLOT = 69;               // one question's template: 68 characters + NUL
constexpr int TMPLBLK = 20 * TMPLSLOT;     // one questionnaire: 1380 bytes
extern char* TMPLTAB;                      // QNCOUNT blocks, null while QNCOUNT is 0

// Slot of question k (1 to 20) of list position p.
inline char* TMPLPTR(int p, int k) { return TMPLTAB + p * TMPLBLK + (k - 1) * TMPLSLOT; }

void LOADTMPL();
// 1 when TALPLRPT.SPC was rewritten (or there was nothing to write), 0 when the
// write failed; a failed save leaves the previous file as it was.
int SAVETMPL();
void RDTMPL();
// The next line of an open TALPLRPT.SPC as both template readers take it:
// at most 254 characters, its line end dropped, tabs expanded (DETAB).
// False at the end of the file.
bool TMPLLINE(FILE* file, char (&line)[255]);

// ---- Tally store (qnfind.cpp, patmatch.cpp, rdresp.cpp) ---------------------

struct ANSENT {
  ANSENT* next = nullptr;    // next entry of the same question
  char* text = nullptr;      // pattern, or the answer that created the entry
  int32_t total = 0;         // responses counted under this entry
  int32_t male = 0;          // of these, sex flag not "F"
  int32_t paid = 0;          // of these, paid flag "P"
  uint32_t order = 0;        // position in its question's list, from 0
};

struct UidTable;             // the user IDs already counted for a questionnaire (qnfind.cpp)
struct EntIndex;             // one question's entries found by folded text (qnfind.cpp)

struct QNREC {
  QNREC* next = nullptr;     // next record in creation order
  char name[9] = {};         // the 8-character name field exactly as read
  UidTable* users = nullptr;
  ANSENT* first[20] = {};    // per question (index 0 to 19)
  ANSENT* last[20] = {};
  EntIndex* index[20] = {};
};

extern QNREC* QNFIRST;       // tally store: records in creation order
extern QNREC* QNLAST;

QNREC* QNFIND(const char* name8);
ANSENT* ADDENTRY(QNREC* record, int question, const char* text);
int PATMATCH(const char* answer, const char* pattern);
// The first entry of the question whose text matches the answer, in list
// order, or null.
ANSENT* ENTFIND(QNREC* record, int question, const char* answer);
// 1 when the user ID is already counted for the record. USERADD records it
// and gives the same answer about the time before.
int USERHAS(QNREC* record, const char* uid);
int USERADD(QNREC* record, const char* uid);
void RDRESP();

// ---- Report writer (wrtrpt.cpp) ---------------------------------------------

void WRTRPT();
void PAGEHDR(int lines);
void NEEDLNS(int lines);
const char* PCTTXT(int32_t count, int32_t total);

// ---- Interactive screens (mainmenu.cpp, pickqn.cpp, edttmpl.cpp, tmplkey.cpp)

// 0 "Generate a report to disk", 1 "Configure report template", -27 Esc.
int MAINMENU();
void PICKQN();
void EDTTMPL(int position);
// The template field's character check (EdtCheck of EDTLIN).
int TMPLKEY(int key, char* text);

// ---- Safe replacement of an output file (tmpopen.cpp) -----------------------

// Opens a fresh temporary file in text mode (or, with `binary`, byte for
// byte) that is to replace `name` (platform::dos_replace_open); null when it
// cannot be created or `name` is read-only.
FILE* TMPOPEN(const char* name, platform::DosReplace& replace, bool binary = false);
// Closes the temporary file and puts it in place of the old one: 1 when every
// write, the close and the rename succeeded; otherwise removes it and
// returns 0.
int TMPDONE(FILE* file, platform::DosReplace& replace);
