// DOS services and the run-time library's pieces, re-made for Linux: date and
// time, find-first/find-next, case-insensitive file names, DOS text streams,
// interrupt vectors, the millisecond delay, the bell and the one exit path.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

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
// stdio call; 'x' creates the file exclusively (it must not exist, not even as a
// symlink). A directory is no file: opening one fails with EISDIR. Null on
// failure, with errno set.
FILE* dos_fopen(const char* name, const char* mode);

// True when the name (looked up as dos_name does) stands for something that
// exists but is no regular file: a directory, a FIFO, a device. Opening it
// would give no file's bytes, and a FIFO's open would wait for a writer.
bool dos_special(const char* name);

// The size of an open file in bytes; -1 when it is no regular file (a FIFO,
// a device) or its size cannot be read.
long dos_file_size(FILE* file);

// Replacing a file so that it is never left half written and keeps what the
// operator set. dos_replace_open opens a fresh, exclusively created temporary
// file beside the file `name` names (beside a symlink's target, which is what
// gets replaced), with that file's mode; `binary` as for dos_fopen. Where the
// directory takes no new file but the file itself may be written, the file is
// written in place. Null when the file has no write permission bit (for root
// too) or may not be written, or nothing can be created. Until
// dos_replace_done, SIGINT, SIGTERM and SIGHUP remove the temporary file before
// they end the program.
struct DosReplace {
  std::string target;  // the file replaced
  std::string temp;    // the temporary file; empty when written in place
  int fd = -1;
};
FILE* dos_replace_open(const char* name, bool binary, DosReplace& replace);
// Closes the file and puts it in place: true when every write, the close and
// the rename (in place: cutting the file to what was written) succeeded;
// otherwise false, with the temporary file removed and the old file as it was
// (in place, it may be partly written).
bool dos_replace_done(FILE* file, DosReplace& replace);

// The number of CPUs this process may run on (its affinity, as taskset
// sets it), at least 1.
int usable_cpus();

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
