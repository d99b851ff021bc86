// DOS services and the run-time library's pieces, re-made for Linux: date and
// time, find-first/find-next, case-insensitive file names, DOS text streams,
// interrupt vectors, the millisecond delay, the bell and the one exit path.
#pragma once
#include <cstdint>
#include <cstdio>

namespace platform {

// Interrupt 21h, 2Ah and 2Ch, from the local clock.
struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int day_of_week = 0;  // 0 Sunday .. 6 Saturday
};
struct DosTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};
DosDate get_date();
DosTime get_time();

// The name of the file in the current directory that matches `name` without
// regard to case (the name as given when there is none, or when it has a path).
// The result lives in a static buffer until the next call.
const char* dos_name(const char* name);

// fopen with DOS rules: the name is looked up as dos_name does; a mode without
// 'b' is a text stream (LF written as CR LF, CR LF read as LF), usable with every
// stdio call. Null on failure, with errno set.
FILE* dos_fopen(const char* name, const char* mode);

// Find first / find next (interrupt 21h, 4Eh/4Fh) over the current directory;
// `dta` receives the DOS find data (43 bytes: 21 reserved, attribute, time,
// date, size, name of 13). The pattern may hold * and ?; case does not count.
bool find_first(uint8_t* dta, const char* pattern, int attributes);
bool find_next(uint8_t* dta);

// Interrupt 21h, 35h: the vector's segment and offset. Vector 7Bh has offset
// 0033h exactly when the record manager is reachable.
struct Vector {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
Vector get_vector(uint8_t number);

// Waits, letting the presenter draw and the key sources run.
void delay_ms(unsigned milliseconds);

// The PC bell: the terminal's bell (the graphics program: silent here).
void bell();

// The one way out: puts the terminal back (leaving the rows the program left on
// the display readable), flushes and closes open streams, ends with `code`.
[[noreturn]] void dos_exit(int code);

}  // namespace platform
