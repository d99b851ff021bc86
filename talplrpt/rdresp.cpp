// RDRESP tallies the response file talprsps.txt into the tally store,
// reading it from its last line to its first, so that each user's latest
// submission of a questionnaire is counted and the earlier ones skipped.
// Each line is "%8c%d%29s%1s%1s" (name field, question, user ID, optional sex
// flag, paid flag) with the answer from column 45. The file is read in large
// blocks from its end; only the current block is held in memory.
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "talplrpt/fields.h"
#include "talplrpt/talplrpt.h"

namespace {

constexpr const char* kFile = "talprsps.txt";
constexpr size_t kBlock = size_t{1} << 20;
constexpr int kLineMax = 254;

[[noreturn]] void bad_file(FILE* file) {
  std::fclose(file);
  char message[64];
  std::snprintf(message, sizeof message, "   Bad %s file!", kFile);
  RPTERR(message);
}

// Appends the bytes of a stretch of the line to `out`, dropping CR and
// reading NUL as a blank, up to kLineMax characters; `tabs` is set when a
// tab was taken. `plain` says the stretch holds no NUL and no tab. True when
// the line is full.
bool take(const unsigned char* p, size_t n, bool plain, char* out, int& length, bool& tabs) {
  size_t room = static_cast<size_t>(kLineMax - length);
  size_t whole = n < room ? n : room;
  // Most lines hold none of these bytes but the CR of their CR LF: copy
  // them whole.
  size_t end = whole > 0 && whole == n && p[whole - 1] == '\r' ? whole - 1 : whole;
  if (plain && std::memchr(p, '\r', end) == nullptr) {
    std::memcpy(out + length, p, end);
    length += static_cast<int>(end);
    return length == kLineMax;
  }
  for (size_t i = 0; i < n && length < kLineMax; ++i) {
    unsigned char c = p[i];
    if (c == '\r') continue;
    tabs |= c == '\t';
    out[length++] = c == '\0' ? ' ' : static_cast<char>(c);
  }
  return length == kLineMax;
}

// Counts one line of the file (already assembled, without its line end).
void tally(char* line, int assembled, bool tabs) {
  size_t length = static_cast<size_t>(assembled);
  if (tabs) {
    DETAB(line);
    length = std::strlen(line);
  }
  if (length <= 8) return;

  char progress[12];
  std::memcpy(progress, line, length < 11 ? length + 1 : 11);
  progress[11] = '\0';
  SHOWPROG(progress);

  fields::Scanner scan{line, line + length};
  char name[9] = {};
  int question = 0;
  char uid[30], first[2], second[2];
  int read = 1;
  scan.chars(8, name);
  if (scan.number(question)) {
    read = 2;
    if (scan.word(29, uid)) {
      read = 3;
      if (scan.word(1, first)) {
        read = 4;
        if (scan.word(1, second)) read = 5;
      }
    }
  }
  if ((read != 4 && read != 5) || question < 1 || question > 20)
    RPTERR("   Bad TALPRSPS.TXT file!");
  char sex = read == 5 ? first[0] : ' ';
  char paid = read == 5 ? second[0] : first[0];
  const char* answer = length > 45 ? line + 45 : "";

  QNREC* record = QNFIND(name);
  // A user is recorded by the line for question 1, after it is counted;
  // recording first changes nothing, as that line's count does not look at
  // the user list.
  if (question == 1 ? USERADD(record, uid) : USERHAS(record, uid)) return;
  int index = question - 1;
  ANSENT* entry = ENTFIND(record, index, answer);
  if (entry == nullptr) entry = ADDENTRY(record, index, answer);
  ++entry->total;
  if (sex != 'F') ++entry->male;
  if (paid == 'P') ++entry->paid;
}

}  // namespace

void RDRESP() {
  FILE* file = platform::dos_fopen(kFile, "rb");
  if (file == nullptr) {
    char message[64];
    std::snprintf(message, sizeof message, "  Can't open %s!", kFile);
    RPTERR(message);
  }
  std::setvbuf(file, nullptr, _IONBF, 0);
  if (std::fseek(file, 0, SEEK_END) != 0) bad_file(file);
  long size = std::ftell(file);
  if (size < 0) bad_file(file);

  static unsigned char block[kBlock];
  char line[256];
  // The last byte ends the last line and is not read.
  long line_end = size > 0 ? size - 1 : 0;
  long block_start = line_end, block_end = line_end;  // bytes in `block`
  long search = line_end;                             // LF looked for below this
  bool plain = true;                                  // no NUL and no tab in `block`
  for (;;) {
    long found = -1;
    while (found < 0) {
      if (search > block_start) {
        const void* lf = memrchr(block, '\n',
                                 static_cast<size_t>(search - block_start));
        if (lf != nullptr) {
          found = block_start + (static_cast<const unsigned char*>(lf) - block);
          break;
        }
      }
      if (block_start == 0) break;
      block_end = block_start;
      block_start = block_end > static_cast<long>(kBlock) ? block_end - static_cast<long>(kBlock) : 0;
      size_t want = static_cast<size_t>(block_end - block_start);
      if (std::fseek(file, block_start, SEEK_SET) != 0 || std::fread(block, 1, want, file) != want)
        bad_file(file);
      plain = std::memchr(block, '\0', want) == nullptr && std::memchr(block, '\t', want) == nullptr;
      search = block_end;
    }
    long start = found + 1;  // the line is [start, line_end)
    int length = 0;
    bool tabs = false;
    if (line_end <= block_end) {
      take(block + (start - block_start), static_cast<size_t>(line_end - start), plain, line,
           length, tabs);
    } else {
      // The line runs on past this block: read its head again.
      unsigned char head[512];
      long at = start;
      while (at < line_end) {
        size_t want = static_cast<size_t>(line_end - at < 512 ? line_end - at : 512);
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, want, file) != want)
          bad_file(file);
        if (take(head, want, false, line, length, tabs)) break;
        at += static_cast<long>(want);
      }
    }
    line[length] = '\0';
    tally(line, length, tabs);
    if (found < 0) break;
    line_end = found;
    search = found;
  }
  std::fclose(file);
}
