// The core utility library: allocation that never fails silently and the
// fatal-error path (ALCMEM, CATASTRO, MEMCATA), message files and the colour
// decision (MSGUTL, SETMBK, INICOLOR), packed dates and times and the string
// routines (DOSFACE, SAMEAS, ...), and the rotating format buffers (SPR).
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include "screen/pfargs.h"

// ---- Memory and fatal errors (alcmem.cpp, catastro.cpp) --------------------

// Test seam: the heap supplies at most this many more bytes (-1, at start: as
// many as it has), so a test can make ALCMEM end in MEMCATA for real.
extern int32_t ALCBUDGET;

void* ALCMEM(uint16_t size);
void* ALCZER(uint16_t size);
char* ALCDUP(const char* text);
void* ALCRSZ(void* block, uint16_t old_size, uint16_t new_size);

[[noreturn]] void CATASTROV(const char* format, const PfArg* args, int count);
template <class... A>
[[noreturn]] void CATASTRO(const char* format, const A&... args) {
  const PfArg list[] = {pf_arg(args)..., PfArg{}};
  CATASTROV(format, list, static_cast<int>(sizeof...(A)));
}
[[noreturn]] void MEMCATA();
[[noreturn]] void CATAEXIT();
// The library's CATFIX1 gives an empty text; a program supplies its own by
// defining CATFIX1 itself (the library module is then not linked in).
const char* CATFIX1();
const char* CATFIX2();

// The recovery point: null at start (not registered). A program that wants to
// regain control after a fatal error saves a context with setjmp and points
// DISASTER at it; setjmp then returns 70 (CATASTRO, CATAEXIT) or 49 (MEMCATA),
// with the box still shown. The frames between hold nothing with destructors.
extern std::jmp_buf* DISASTER;

// ---- Message files (msgutl.cpp, setmbk.cpp, inicolor.cpp) ------------------

struct MSGBLK {
  FILE* file = nullptr;
  int16_t count = 0;          // messages, N - 1
  int32_t* positions = nullptr;
  char* name = nullptr;
  int16_t last = 0;           // last message read, -1 after selection
};

extern char* MSGBUF;
extern uint16_t MXMSSZ;
extern int16_t STARIT;
extern MSGBLK* MBSTK[10];
extern MSGBLK* CURMBK;

void INIMSG(uint16_t size);
MSGBLK* OPNMSG(const char* name);
uint16_t MSGSEEK(int number);
char* RAWMSG(int number);
char* CRLFMSG(int number);
void CLSMSG(MSGBLK* block);
void SETMBK(MSGBLK* block);
void RSTMBK();
char* LASTWORD(char* text);
int MSGCHOICEV(int number, const char* const* choices);
template <class... S>
int MSGCHOICE(int number, S... choices) {  // choices end with nullptr
  const char* const list[] = {choices..., nullptr};
  return MSGCHOICEV(number, list);
}
void INICOLOR();
int FINDFST(uint8_t* buffer, const char* name, int attributes);
int FINDNXT(uint8_t* buffer);

// ---- Dates, times and strings (dosface.cpp, sameas.cpp, ...) ---------------

uint16_t TODAY();
int DAYTODAY();
uint16_t NOW();
char* NCDATE(uint16_t date);
char* NCTIME(uint16_t time);
char* NCEDAT(uint16_t date);
uint16_t DCDATE(const char* text);
uint16_t DCTIME(const char* text);
uint16_t COFDAT(uint16_t date);
uint16_t DATOFC(uint16_t count);

int SAMEAS(const char* a, const char* b);
int SAMETO(const char* a, const char* b);
void PADCPY(char* target, const char* source, int size);
char* SKIPSP(char* text);
const char* SKIPSP(const char* text);
int TRIMEND(char* text);
int TRMLEN(const char* text);

// ---- Rotating format buffers (spr.cpp) -------------------------------------

char* SPR(const char* format, ...) __attribute__((format(printf, 1, 2)));
