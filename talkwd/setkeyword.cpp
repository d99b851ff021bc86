// SETKEYWORD, SETDATETIME, DTKEYTEXT, ISLISTFILE and the field-list walk
// KWNEXT: the keyword records that one file record of TALFILES.DAT gives.
// They work on the two buffers the rebuild run points KWFILE and KWREC at.
//
// File record (TALFILES.DAT), variable length, read into 757 bytes:
//   0 status ('A' approved)   1 library name, 8 + NUL   10 file name, 12 + NUL
//  27 packed date   29 packed time   44 field list: NUL-terminated name=value
//  entries, ended by an empty entry; K... entries are keyword entries.
// Keyword record (TALKEYWD.DAT), 39 bytes:
//   0 keyword, 16 + NUL padding   17 library name + NUL   26 file name + NUL
// Behind the library and file names' terminators the bytes keep whatever the
// keyword record held before.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "talkwd/talkwd.h"

uint8_t* KWFILE = nullptr;
uint16_t KWFILELEN = kFileRecord;
uint8_t* KWREC = nullptr;

namespace {

// Copies at most `chars` characters and a terminator: a name without its
// terminator is cut, never read past its field.
void copy_name(uint8_t* target, const uint8_t* source, int chars) {
  size_t length = strnlen(reinterpret_cast<const char*>(source), static_cast<size_t>(chars));
  std::memcpy(target, source, length);
  target[length] = 0;
}

void copy_names() {
  copy_name(KWREC + kKwLib, KWFILE + kFileLib, kLibChars);
  copy_name(KWREC + kKwName, KWFILE + kFileName, kNameChars);
}

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void SETKEYWORD(const char* text) {
  copy_names();
  char* keyword = reinterpret_cast<char*>(KWREC + kKwText);
  PADCPY(keyword, text, kKwField);
  for (char* c = keyword; *c != '\0'; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
}

void SETDATETIME() {
  copy_names();
  std::memset(KWREC + kKwText, 0, kKwField);
  DTKEYTEXT(reinterpret_cast<char*>(KWREC + kKwText), word_at(KWFILE + kFileDate),
            word_at(KWFILE + kFileTime));
}

// " %5u %s" of the day count and NCTIME's text: a 16-bit count is at most
// five digits and the time eight characters, so the 15 characters and the
// terminator always fit the 16 bytes.
void DTKEYTEXT(char* out, uint16_t date, uint16_t time) {
  unsigned days = COFDAT(date);
  const char* clock = NCTIME(time);
  out[0] = ' ';
  char* digit = out + 5;
  for (int i = 0; i < 5; ++i, --digit) {
    *digit = (i == 0 || days != 0) ? static_cast<char>('0' + days % 10) : ' ';
    days /= 10;
  }
  out[6] = ' ';
  std::memcpy(out + 7, clock, 9);
}

int ISLISTFILE(const char* name) {
  static const char* const reserved[] = {"LIBS",  "LIBS.",  "LIBS.{T}", "FILES",    "FILES.",
                                         "FILES.{T}", "INDEX", "INDEX.", "TOPFILES", "TOPFILES."};
  if (name == nullptr) return 0;
  for (const char* r : reserved)
    if (SAMEAS(name, r)) return 1;
  return 0;
}

const char* KWNEXT(uint16_t* offset) {
  uint16_t end = KWFILELEN < kFileRecord ? KWFILELEN : kFileRecord;
  uint16_t at = *offset;
  while (at < end) {
    const char* entry = reinterpret_cast<const char*>(KWFILE + at);
    size_t room = static_cast<size_t>(end - at);
    size_t length = strnlen(entry, room);
    if (length == 0) break;  // the empty entry
    if (length == room) {
      // A full buffer's unterminated tail has nothing behind it to end it. A
      // short record ends at its length: the byte behind it, still inside
      // the buffer, reads as NUL and ends its last entry.
      if (end == kFileRecord) break;
      KWFILE[end] = 0;
    }
    at = static_cast<uint16_t>(at + length + 1);
    if (entry[0] == 'K') {
      const void* equals = std::memchr(entry, '=', length);
      if (equals != nullptr) {
        *offset = at;
        return static_cast<const char*>(equals) + 1;
      }
    }
  }
  *offset = end;
  return nullptr;
}
