// MSGUTL: compiled message files (.mcv), read by number into the one shared
// buffer MSGBUF. Exports INIMSG, OPNMSG, MSGSEEK, RAWMSG, CRLFMSG, CLSMSG,
// CATFIX2, LASTWORD, MSGCHOICE (MSGCHOICEV) and the globals MSGBUF, MXMSSZ and
// STARIT. Reads message files; writes nothing.
//
// File layout, all little-endian:
//   0        2      N, a signed count: N - 1 messages, numbered 0 to N - 2
//   2        4 x N  absolute positions; message i lies from entry i up to
//                   (not including) entry i + 1, its NUL terminator included
// A message's length is the difference of the low 16 bits of its two entries.
// A file that lies about itself (a count the file cannot hold, positions past
// its end or running backwards) ends in the fatal message of the step that
// fails; no read goes past the buffer and every text handed back is terminated.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "platform/dos.h"

char* MSGBUF = nullptr;
uint16_t MXMSSZ = 0;
int16_t STARIT = 0;

namespace {

// The position table is read into an ALCMEM block of 4 x N bytes, a 16-bit
// size, so N cannot exceed this.
constexpr int kMostEntries = 0xFFFF / 4;

// Sized for any file name the programs use; a longer one is cut to fit.
char context[80] = "";

// The name of the current block for the messages (a closed or missing block
// has none).
const char* block_name() {
  return CURMBK != nullptr && CURMBK->name != nullptr ? CURMBK->name : "(no message file)";
}

// Ends the text of `stored` bytes: "*" and NUL in the last two bytes when cut,
// otherwise a NUL after it (or in its last byte when a message without its
// terminator fills the buffer), so no caller reads past MXMSSZ.
void end_text(uint16_t stored) {
  if (STARIT) {
    if (MXMSSZ >= 2) {
      MSGBUF[MXMSSZ - 2] = '*';
      MSGBUF[MXMSSZ - 1] = '\0';
    } else {
      MSGBUF[0] = '\0';
    }
  } else if (stored < MXMSSZ) {
    MSGBUF[stored] = '\0';
  } else if (std::memchr(MSGBUF, '\0', stored) == nullptr) {
    MSGBUF[MXMSSZ - 1] = '\0';
  }
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

void INIMSG(uint16_t size) {
  if (MXMSSZ >= size) return;
  MSGBUF = static_cast<char*>(MSGBUF == nullptr ? ALCMEM(size) : ALCRSZ(MSGBUF, MXMSSZ, size));
  MXMSSZ = size;
}

MSGBLK* OPNMSG(const char* name) {
  MSGBLK* block = new (ALCZER(sizeof(MSGBLK))) MSGBLK{};
  SETMBK(block);
  block->file = platform::dos_fopen(name, "rb");
  if (block->file == nullptr) CATASTRO("OPNMSG: CAN'T OPEN \"%s\" FOR INPUT", name);
  uint8_t count[2];
  if (std::fread(count, 1, 2, block->file) != 2) CATASTRO("OPNMSG: CAN'T READ COUNT IN \"%s\"", name);
  block->count = static_cast<int16_t>(count[0] | (count[1] << 8));
  // A count of 0 asks the heap for 0 bytes, which is the out-of-memory report.
  // A negative count, or one whose table would not fit a block, cannot be read.
  if (block->count < 0 || block->count > kMostEntries)
    CATASTRO("OPNMSG: CAN'T READ POINTERS IN \"%s\"", name);
  const uint16_t entries = static_cast<uint16_t>(block->count);
  uint8_t* table = static_cast<uint8_t*>(ALCMEM(static_cast<uint16_t>(entries * 4)));
  block->positions = reinterpret_cast<int32_t*>(table);
  if (std::fread(table, 4, entries, block->file) != entries)
    CATASTRO("OPNMSG: CAN'T READ POINTERS IN \"%s\"", name);
  for (uint16_t i = 0; i < entries; ++i) {
    const uint8_t* p = table + 4 * i;
    const uint32_t value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    block->positions[i] = static_cast<int32_t>(value);
  }
  --block->count;
  block->name = ALCDUP(name);
  return block;
}

uint16_t MSGSEEK(int number) {
  if (MSGBUF == nullptr) CATASTRO("INIMSG NOT CALLED");
  MSGBLK* block = CURMBK;
  if (block == nullptr || block->name == nullptr || number < 0 || number >= block->count)
    CATASTRO("RAWMSG: MSG NO. %d OUT OF RANGE IN %s", number, block_name());
  const int32_t start = block->positions[number];
  const int32_t end = block->positions[number + 1];
  if (start < 0 || std::fseek(block->file, start, SEEK_SET) != 0)
    CATASTRO("RAWMSG: ERROR SEEKING MSG NO. %d IN %s", number, block->name);
  // A message that ends before it starts has no bytes: the readers refuse it.
  uint16_t length = end < start ? 0 : static_cast<uint16_t>((end & 0xFFFF) - (start & 0xFFFF));
  STARIT = 0;
  if (length > MXMSSZ) {
    length = MXMSSZ;
    STARIT = 1;
  }
  return length;
}

char* RAWMSG(int number) {
  const uint16_t length = MSGSEEK(number);
  if (length == 0 || std::fread(MSGBUF, 1, length, CURMBK->file) != length)
    CATASTRO("RAWMSG: ERROR READING MSG NO. %d IN %s", number, CURMBK->name);
  end_text(length);
  CURMBK->last = static_cast<int16_t>(number);
  return MSGBUF;
}

char* CRLFMSG(int number) {
  const uint16_t length = MSGSEEK(number);
  // Each line end stored takes one byte of the room behind the message.
  uint16_t room = static_cast<uint16_t>(MXMSSZ - length);
  uint16_t stored = 0;
  // Zero length is a message without even its terminator, as RAWMSG sees it.
  if (length == 0) CATASTRO("MSG IDX %d READ ERROR IN %s", number, CURMBK->name);
  for (uint16_t i = 0; i < length; ++i) {
    const int c = std::fgetc(CURMBK->file);
    if (c == EOF) CATASTRO("MSG IDX %d READ ERROR IN %s", number, CURMBK->name);
    if ((c == '\r' || c == '\n') && room > 0) {
      MSGBUF[stored++] = '\r';
      MSGBUF[stored++] = '\n';
      --room;
    } else {
      if (c == '\r' || c == '\n') STARIT = 1;
      MSGBUF[stored++] = static_cast<char>(c);
    }
  }
  end_text(stored);
  CURMBK->last = static_cast<int16_t>(number);
  return MSGBUF;
}

void CLSMSG(MSGBLK* block) {
  if (block == nullptr || block->name == nullptr) return;
  std::fclose(block->file);
  std::free(block->positions);
  std::free(block->name);
  block->name = nullptr;
  std::free(block);
}

const char* CATFIX2() {
  if (CURMBK != nullptr && CURMBK->name != nullptr)
    std::snprintf(context, sizeof context, "MSG:%s/%d", CURMBK->name, CURMBK->last);
  return context;
}

char* LASTWORD(char* text) {
  char* p = text + std::strlen(text);
  while (p > text && is_white(p[-1])) --p;
  if (p == text) return text;
  while (p > text && !is_white(p[-1])) --p;
  return p;
}

int MSGCHOICEV(int number, const char* const* choices) {
  const char* word = LASTWORD(RAWMSG(number));
  for (int i = 0; choices[i] != nullptr; ++i)
    if (std::strcmp(word, choices[i]) == 0) return i + 1;
  return 0;
}
