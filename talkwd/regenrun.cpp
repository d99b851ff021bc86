// REGENRUN, the rebuild run of `talkwd regen`: saves the text screen, shows
// the "Regenerating Library Keywords" window, opens TALFILES.DAT and
// TALKEYWD.DAT (OPENFILES; the keyword file in accelerated mode), refuses a
// keyword file that already holds a record, then steps through every file
// record in physical order (REGENFILES): one LIB/File line each and, for an
// approved record, its file-name, date/time and keyword-entry records
// inserted into TALKEYWD.DAT, with a "Duplicate ..." line for each one the
// keyword file refuses (also kept in TALKEYWD.LOG and, without a terminal,
// on standard output: duplog.cpp). At the end it closes both files
// (CLOSEFILES), puts the saved screen and the normal cursor back, prints the
// closing counts and ends the program.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "platform/dos.h"
#include "platform/presenter.h"
#include "platform/printline.h"
#include "screen/screen.h"
#include "talkwd/talkwd.h"

RMFILE* TALFILES = nullptr;
RMFILE* TALKEYWD = nullptr;

namespace {

constexpr int kPicLeft = 17, kPicTop = 4, kPicRight = 58, kPicBottom = 22;
constexpr uint8_t kFrame = 0x30, kTitle = 0x70;

uint8_t picture[4000];
bool picture_made = false;
uint8_t saved_screen[4000];
// A "Duplicate keyword" line: an entry's whole text fits, as a record holds
// at most 757 bytes.
char refused_line[kFileRecord + 32];

void cell(int column, int row, uint8_t character, uint8_t attribute) {
  picture[row * 160 + column * 2] = character;
  picture[row * 160 + column * 2 + 1] = attribute;
}

void make_picture() {
  static const char title[] = " Regenerating Library Keywords ";
  for (int row = kPicTop; row <= kPicBottom; ++row) {
    for (int column = kPicLeft; column <= kPicRight; ++column) cell(column, row, ' ', kFrame);
  }
  cell(18, 4, 0xDA, kFrame);
  cell(19, 4, 0xC4, kFrame);
  for (int i = 0; i < 31; ++i) cell(20 + i, 4, static_cast<uint8_t>(title[i]), kTitle);
  for (int column = 51; column <= 56; ++column) cell(column, 4, 0xC4, kFrame);
  cell(57, 4, 0xBF, kFrame);
  for (int row = 5; row <= 21; ++row) {
    cell(18, row, 0xB3, kFrame);
    cell(57, row, 0xB3, kFrame);
  }
  cell(18, 22, 0xC0, kFrame);
  for (int column = 19; column <= 56; ++column) cell(column, 22, 0xC4, kFrame);
  cell(57, 22, 0xD9, kFrame);
}

// The texts of the fixed part, cut to their fields' 8 and 12 characters.
void field_text(char* out, const uint8_t* field, int chars) {
  int i = 0;
  for (; i < chars && field[i] != 0; ++i) out[i] = static_cast<char>(field[i]);
  out[i] = '\0';
}

// The record as stepped: the bytes behind its length belong to no record,
// so they read as NUL (an empty field list, empty names).
void take_record() {
  uint16_t length = RMDATALEN();
  if (length > kFileRecord) length = kFileRecord;
  KWFILELEN = length;
  std::memset(KWFILE + length, 0, kFileRecord - length);
}

// "     Duplicate keyword \"%s\"", put together by hand (a run may refuse
// tens of thousands), cut as a formatter with this buffer would cut it.
const char* refused_keyword(const char* keyword) {
  static constexpr char kPrefix[] = "     Duplicate keyword \"";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  size_t room = sizeof refused_line - 1 - kPrefixLength;
  size_t length = strnlen(keyword, room);
  char* out = refused_line;
  std::memcpy(out, kPrefix, kPrefixLength);
  std::memcpy(out + kPrefixLength, keyword, length);
  out += kPrefixLength + length;
  if (length < room) *out++ = '"';
  *out = '\0';
  return refused_line;
}

// A refused keyword: its line in the window and in the findings.
void refused(const char* line) {
  PRINTF("\n%s", line);
  DUPNOTE(line);
}

void index_record() {
  char name[kNameChars + 1];
  field_text(name, KWFILE + kFileName, kNameChars);
  RMSELECT(TALKEYWD);
  SETKEYWORD(name);
  if (RMINSERTDUP(nullptr) == 0) refused("     Duplicate file name");
  if (ISLISTFILE(name) == 0) {
    SETDATETIME();
    if (RMINSERTDUP(nullptr) == 0) refused("     Duplicate date/time");
  }
  uint16_t offset = kFileFields;
  for (const char* keyword = KWNEXT(&offset); keyword != nullptr; keyword = KWNEXT(&offset)) {
    SETKEYWORD(keyword);
    if (RMINSERTDUP(nullptr) == 0) {
      refused(refused_keyword(keyword));
    }
  }
  RMSELECT(TALFILES);
}

}  // namespace

uint8_t* REGENPIC() {
  if (!picture_made) {
    make_picture();
    picture_made = true;
  }
  return picture;
}

void OPENFILES() {
  TALFILES = RMOPEN("TALFILES.DAT", kFileRecord);
  RMOPENMODE(-1);
  TALKEYWD = RMOPEN("TALKEYWD.DAT", kKeywordRecord);
  RMOPENMODE(0);
}

void CLOSEFILES() {
  RMCLOSE(TALFILES);
  RMCLOSE(TALKEYWD);
  TALFILES = nullptr;
  TALKEYWD = nullptr;
}

void REGENFILES() {
  KWFILE = TALFILES->record;
  KWREC = TALKEYWD->record;
  RMSELECT(TALFILES);
  const char* closing = "\n";
  if (RMSTEP(nullptr, kRmStepFirst) == 0) {
    closing = "\nNo files in TALFILES.DAT\n";
  } else {
    do {
      take_record();
      char lib[kLibChars + 1];
      char name[kNameChars + 1];
      field_text(lib, KWFILE + kFileLib, kLibChars);
      field_text(name, KWFILE + kFileName, kNameChars);
      PRINTF("\nLIB %-8.8s  File %-12.12s", lib, name);
      CLREOL();
      ++DUPCOUNT.files;
      DUPFILE(lib, name);
      if (KWFILE[kFileStatus] == 'A') index_record();
    } while (RMSTEP(nullptr, kRmStepNext) != 0);
  }
  PRINTF(closing);
}

uint32_t KWCOUNT() {
  RMFILE* keywords = RMOPEN("TALKEYWD.DAT", kKeywordRecord);
  uint32_t held = static_cast<uint32_t>(RMCOUNT());
  RMCLOSE(keywords);
  return held;
}

void REGENRUN() {
  CURSIZ(0);
  std::memcpy(saved_screen, FRZSEG(), sizeof saved_screen);
  INICOLOR();
  uint8_t* window = MONOSCN(REGENPIC());
  EXPLODE(window, kPicLeft, kPicTop, kPicRight, kPicBottom);
  PROFF(0, 0);
  SETWIN(nullptr, 20, 6, 55, 21, 1);
  SSTATR(0x30);
  LOCATE(20, 6);
  OPENFILES();
  if (RMSTEP(nullptr, kRmStepFirst) != 0) {
    PRINTF("\nTALKEYWD.DAT is not empty!\n");
    SSTATR(7);
    PRINTF(" ");
    LOCATE(0, 24);
    // The window and its message stay; the files are closed and the cursor
    // comes back as at the normal end. Below the window, how to go on.
    CLOSEFILES();
    CURSIZ(1);
    platform::finish_display();
    std::fprintf(stderr,
                 "talkwd: TALKEYWD.DAT is not empty; to rebuild it, empty it with "
                 "\"butil -empty TALKEYWD.DAT\" and run \"talkwd regen\" again\n");
    platform::dos_exit(1);
  }
  DUPOPEN();
  REGENFILES();
  CLOSEFILES();
  const char* closing = DUPCLOSE(KWCOUNT());
  SSTATR(7);
  PRINTF(" ");
  LOCATE(0, 24);
  std::memcpy(FRZSEG(), saved_screen, sizeof saved_screen);
  CURSIZ(1);
  // The counts come after the screen is put back, so they stay readable in
  // the terminal (and end the output of a run without one).
  platform::finish_display();
  platform::print_line(closing);
  platform::dos_exit(0);
}
