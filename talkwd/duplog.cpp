// DUPOPEN, DUPFILE, DUPNOTE, DUPCLOSE and DUPCOUNT: the rebuild run's
// findings outside its window. The window shows only its last sixteen lines
// and vanishes at the end, so every keyword that TALKEYWD.DAT refuses is also
// kept in the log TALKEYWD.LOG beside it (a DOS text file, made afresh by
// each run that starts rebuilding) and, when no terminal shows the display
// (cron, a pipe, a file), written to standard output as it happens. Each
// refused keyword comes under its file's "LIB ... File ..." line, as in the
// window. The closing line gives the counts; the number of keywords stored
// is read from TALKEYWD.DAT once its writes are committed, so it is what the
// file holds. A run that ends in a fatal error once the rebuild has begun
// closes the log with what to do next, and says the same on standard error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/core.h"
#include "platform/dos.h"
#include "platform/presenter.h"
#include "platform/printline.h"
#include "talkwd/talkwd.h"

REGENCOUNTS DUPCOUNT;

namespace {

FILE* log_file = nullptr;
int log_errno = 0;        // why the log could not be made (0: it was)
bool run_open = false;    // the rebuild has begun and not yet closed
bool file_told = false;   // the current file's line went out already
char file_line[48] = "";  // "LIB ...  File ..." of the current file record, once made
// The current file's names as DUPFILE was given them: its line is made only
// when a keyword of the file is refused, as most files have none.
bool file_given = false;
char file_lib[kLibChars + 1] = "";
char file_name[kNameChars + 1] = "";
std::string closing;

const char* plural(uint32_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Standard output carries the findings only while nothing shows the window.
bool unattended() { return !platform::presenter().draws(); }

void emit(const char* line) {
  if (log_file != nullptr) {
    std::fputs(line, log_file);
    std::fputc('\n', log_file);
  }
  // Buffered: a rebuild may refuse tens of thousands. Exit flushes them,
  // also after a fatal error.
  if (unattended()) platform::print_line(line, false);
}

// A log that fails to take its lines (a full disk) is closed at once; the
// closing line then says it could not be written.
void close_log(int error = 0) {
  if (log_file == nullptr) return;
  errno = 0;
  bool failed = error != 0 || std::ferror(log_file) != 0;
  if (std::fclose(log_file) != 0) failed = true;
  if (error == 0) error = errno;
  if (failed && log_errno == 0) log_errno = error != 0 ? error : EIO;
  log_file = nullptr;
}

void check_log() {
  if (log_file != nullptr && std::ferror(log_file) != 0) close_log(errno != 0 ? errno : EIO);
}

std::string counts(uint32_t stored, bool have_stored) {
  std::string text = std::to_string(DUPCOUNT.files) + plural(DUPCOUNT.files, " file", " files") + " read, ";
  if (have_stored)
    text += std::to_string(stored) + plural(stored, " keyword", " keywords") + " stored, ";
  text += std::to_string(DUPCOUNT.duplicates) +
          plural(DUPCOUNT.duplicates, " duplicate", " duplicates") + " refused";
  return text;
}

// After a fatal error (the program is ending through exit): the log's closing
// line and the same on standard error, behind the fatal-error box.
void at_exit() {
  if (!run_open) return;
  run_open = false;
  std::string text = "talkwd: the rebuild did not finish (see CATASTRO.TXT) after " +
                     counts(0, false) +
                     "; TALKEYWD.DAT may hold part of the keywords: empty it with "
                     "\"butil -empty TALKEYWD.DAT\" and run \"talkwd regen\" again";
  if (log_file != nullptr) {
    std::fputs(text.c_str(), log_file);
    std::fputc('\n', log_file);
    close_log();
  }
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

void DUPOPEN() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(at_exit);
  }
  DUPCOUNT = REGENCOUNTS{};
  file_told = false;
  file_line[0] = '\0';
  file_given = false;
  log_errno = 0;
  // A fresh file each run: the old one goes first, so an entry planted under
  // its name (a link to another file) is never written through.
  std::remove(platform::dos_name(kDupLog));
  log_file = platform::dos_fopen(kDupLog, "wx");
  if (log_file == nullptr) log_errno = errno != 0 ? errno : EIO;
  run_open = true;
  if (log_file != nullptr) {
    // A run that is killed writes no closing line: the log says from its
    // start what its absence means.
    std::fprintf(log_file,
                 "talkwd regen %s %s: keywords refused by TALKEYWD.DAT\n"
                 "(without a closing line of counts the run did not finish: empty TALKEYWD.DAT with "
                 "\"butil -empty TALKEYWD.DAT\" and run \"talkwd regen\" again)\n",
                 NCEDAT(TODAY()), NCTIME(NOW()));
    std::fflush(log_file);
  }
}

namespace {

// "LIB %-8.8s  File %-12.12s" without its trailing blanks.
void make_file_line() {
  char* out = file_line;
  auto field = [&out](const char* text, int width) {
    size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    std::memset(out + length, ' ', static_cast<size_t>(width) - length);
    out += width;
  };
  std::memcpy(out, "LIB ", 4);
  out += 4;
  field(file_lib, kLibChars);
  std::memcpy(out, "  File ", 7);
  out += 7;
  field(file_name, kNameChars);
  while (out > file_line && out[-1] == ' ') --out;
  *out = '\0';
}

void keep_name(char* target, const char* source, size_t chars) {
  size_t length = strnlen(source, chars);
  std::memcpy(target, source, length);
  target[length] = '\0';
}

}  // namespace

void DUPFILE(const char* lib, const char* name) {
  keep_name(file_lib, lib, kLibChars);
  keep_name(file_name, name, kNameChars);
  file_given = true;
  file_told = false;
}

void DUPNOTE(const char* line) {
  ++DUPCOUNT.duplicates;
  if (!file_told) {
    if (file_given) make_file_line();
    emit(file_line);
    file_told = true;
  }
  emit(line);
  check_log();
}

const char* DUPCLOSE(uint32_t stored) {
  closing = "talkwd: " + counts(stored, true);
  if (log_file != nullptr) {
    std::fprintf(log_file, "%s\n", closing.c_str());
    close_log();
  }
  if (log_errno == 0) {
    closing += DUPCOUNT.duplicates == 0 ? " (log in " : " (listed in ";
    closing += kDupLog;
    closing += ")";
  } else {
    closing += " (";
    closing += kDupLog;
    closing += " could not be written: ";
    closing += std::strerror(log_errno);
    closing += ")";
  }
  run_open = false;
  return closing.c_str();
}
