// The text-screen library: formatted output straight into the text display
// (PFWIN, PROFF), screen images and exploding windows, monochrome adaptation,
// cursor shapes and keys (EXPLODE, SSTATR, SCNCOLOR, CURSIZ, GETCH), bar menus
// and one-line field editing (BARMENU, EDTLIN), and the ANSI interpreter (ANSION).
#pragma once
#include <cstdint>

#include "screen/pfargs.h"

// ---- Screen output engine (pfwin.cpp, proff.cpp) ----------------------------

extern uint8_t CURATR;     // attribute in force, 07h at start
extern uint16_t COLSEG;    // colour adapter's text memory segment, B800h
extern uint16_t MONSEG;    // monochrome adapter's text memory segment, B000h
extern int16_t PXOFF;      // print origin of PRAT and the field editor
extern int16_t PYOFF;

// Formatted output at the cursor in the current window; always 1.
int PRINTFV(const char* format, const PfArg* args, int count);
template <class... A>
int PRINTF(const char* format, const A&... args) {
  const PfArg list[] = {pf_arg(args)..., PfArg{}};
  return PRINTFV(format, list, static_cast<int>(sizeof...(A)));
}
template <class... A>
int CPRINTF(const char* format, const A&... args) {
  return PRINTF(format, args...);
}

void SETATR(int attribute);
void CLREOL();
void LOCATE(int column, int row);
void RSTLOC();
int CURCURX();
int CURCURY();
// target null: the display; otherwise an 80-column screen image.
void SETWIN(uint8_t* target, int left, int top, int right, int bottom, int scroll);
void RSTWIN();
void PRFSPD(uint16_t count);
void BELPER(uint16_t setting);
void CURSACT(int on);
uint8_t* FRZSEG();
void UNFREZ();
uint8_t* AUXCRT();

void PROFF(int x, int y);
void PRATV(int column, int row, const char* format, const PfArg* args, int count);
template <class... A>
void PRAT(int column, int row, const char* format, const A&... args) {
  static_assert(sizeof...(A) <= 6, "PRAT forwards at most six argument words");
  const PfArg list[] = {pf_arg(args)..., PfArg{}};
  PRATV(column, row, format, list, static_cast<int>(sizeof...(A)));
}

// ---- ANSI interpreter (ansi.cpp, inside the character output of PFWIN) -----

void ANSION(int on);

// ---- Screen images, exploding windows, cursor and keys (explode.cpp, ...) ----

extern int16_t COLOR;      // 1 colour (at start), 0 monochrome
extern int16_t EXPLODEM;   // 1 animate explosions (at start), 0 in one step

int SCNCOLOR(int attribute);
void SSTATR(int attribute);
uint8_t* MONOSCN(uint8_t* image);
void EXPLODE(const uint8_t* image, int x1, int y1, int x2, int y2);
void EXPLODETO(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy);
void NSEXPLOTO(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy);
void EXPLODELL(const uint8_t* image, int x1, int y1, int x2, int y2, int tox, int toy,
               int shadow);

void CURSIZ(int size);
void RSTCUR();
int CURCURS();

// Key codes as GETCHC returns them: the character code, or for keys without
// one the scan code times 256.
namespace keycode {
constexpr int kBackspace = 0x08;
constexpr int kTab = 0x09;
constexpr int kEnter = 0x0D;
constexpr int kEsc = 0x1B;
constexpr int kShiftTab = 0x0F00;
constexpr int kF1 = 0x3B00;
constexpr int kHome = 0x4700;
constexpr int kUp = 0x4800;
constexpr int kPgUp = 0x4900;
constexpr int kLeft = 0x4B00;
constexpr int kRight = 0x4D00;
constexpr int kEnd = 0x4F00;
constexpr int kDown = 0x5000;
constexpr int kPgDn = 0x5100;
constexpr int kIns = 0x5200;
constexpr int kDel = 0x5300;
}  // namespace keycode

int KBHIT();
int GETCH();
int GETCHC();
int LASCAN();
void DSAIRP();
void ENAIRP();

// ---- Menus and line entry (barmenu.cpp, edtlin.cpp, stpansi.cpp) -----------

extern int16_t BARATR;     // 1Fh at start
extern int16_t BARHATR;    // 70h at start
extern int16_t EDTKEY;     // key the field editor is handling

// Index of the chosen item, or -27 when Esc ended the menu.
int BARMENU(int count, const char* const* items, int x1, int y1, int x2, int y2,
            int esc_allowed);
using EdtCheck = int (*)(int key, char* text);
// 1 when the field was left normally, 0 on Esc.
int EDTLIN(int x, int y, int size, char* text, EdtCheck check, int options);
void STPANSI(char* text);
void PADSTR(char* text, int size);
