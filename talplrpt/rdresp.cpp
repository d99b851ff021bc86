// RDRESP tallies the response file talprsps.txt into the tally store,
// reading it from its last line to its first, so that each user's latest
// submission of a questionnaire is counted and the earlier ones skipped.
// Each line is "%8c%d%29s%1s%1s" (name field, question, user ID, optional sex
// flag, paid flag) with the answer from column 45. The file is read in large
// blocks from its end; only the current block is held in memory. A block
// without NUL and tab bytes whose CRs all stand before an LF is read in
// place: each of its lines is cut off where its CR LF stands.
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"
#include "talplrpt/fields.h"
#include "talplrpt/talplrpt.h"

namespace {

constexpr const char* kFile = "talprsps.txt";
constexpr size_t kBlock = size_t{1} << 20;
constexpr size_t kSlack = 80;  // readable bytes past a line (fields and hashes read whole words)
constexpr int kLineMax = 254;

[[noreturn]] void bad_file(FILE* file) {
  std::fclose(file);
  char message[64];
  std::snprintf(message, sizeof message, "   Bad %s file!", kFile);
  RPTERR(message);
}

// True when the block holds no NUL and no tab and every CR but one in its
// last byte stands just before an LF: its lines need no more than their
// final CR dropped.
bool plain_block(const unsigned char* b, size_t n) {
  typedef unsigned char Bytes __attribute__((vector_size(16)));
  Bytes odd = {};
  size_t i = 0;
  for (; i + 17 <= n; i += 16) {
    Bytes here, next;
    std::memcpy(&here, b + i, 16);
    std::memcpy(&next, b + i + 1, 16);
    odd |= reinterpret_cast<Bytes>((here == 0) | (here == '\t') | ((here == '\r') & (next != '\n')));
  }
  uint64_t words[2];
  std::memcpy(words, &odd, 16);
  if ((words[0] | words[1]) != 0) return false;
  for (; i < n; ++i) {
    unsigned char c = b[i];
    if (c == 0 || c == '\t' || (c == '\r' && i + 1 < n && b[i + 1] != '\n')) return false;
  }
  return true;
}

// Appends the bytes of a stretch of the line to `out`, dropping CR and
// reading NUL as a blank, up to kLineMax characters; `tabs` is set when a
// tab was taken. True when the line is full.
bool take(const unsigned char* p, size_t n, char* out, int& length, bool& tabs) {
  for (size_t i = 0; i < n && length < kLineMax; ++i) {
    unsigned char c = p[i];
    if (c == '\r') continue;
    tabs |= c == '\t';
    out[length++] = c == '\0' ? ' ' : static_cast<char>(c);
  }
  return length == kLineMax;
}

// The fields of a line: "%8c%d%29s%1s%1s", how many were read and where
// the user ID and the flags stand in the line.
struct Fields {
  int read = 1;  // the name field always: a line has more than 8 characters
  int question = 0;
  const char* uid = nullptr;
  int uid_length = 0;
  const char* flag1 = nullptr;
  const char* flag2 = nullptr;
};

void scan_fields(char* line, size_t length, Fields& f) {
  fields::Scanner scan{line + 8, line + length};
  int flag_length = 0;
  if (scan.number(f.question)) {
    f.read = 2;
    if (scan.word(29, f.uid, f.uid_length)) {
      f.read = 3;
      if (scan.word(1, f.flag1, flag_length)) {
        f.read = 4;
        if (scan.word(1, f.flag2, flag_length)) f.read = 5;
      }
    }
  }
}

#if defined(__SSE2__)
// The same read with the blanks of the 64 characters after the name field
// found at once: bit i of `white` is set when character 8 + i is white space
// (blank, tab, LF, VT, FF or CR) and of `stop` when it is white space or the
// terminating NUL. Characters past the NUL are read but never used: every
// search stops at the NUL at the latest. False when a field does not end
// within those characters or the number has a sign: the caller scans.
bool fast_fields(const char* line, Fields& f) {
  uint64_t white = 0, stop = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 8 + 16 * k));
    __m128i from9 = _mm_sub_epi8(v, _mm_set1_epi8(9));
    __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                              _mm_cmpeq_epi8(_mm_min_epu8(from9, _mm_set1_epi8(4)), from9));
    __m128i end = _mm_or_si128(ws, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
    white |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ws))} << (16 * k);
    stop |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(end))} << (16 * k);
  }
  const char* p = line + 8;
  // The first non-white character at or after i, 64 when there is none.
  auto next_word = [&](int i) -> int {
    if (i >= 64) return 64;
    uint64_t m = ~white & (~uint64_t{0} << i);
    return m == 0 ? 64 : __builtin_ctzll(m);
  };
  int i = next_word(0);
  if (i >= 64) return false;
  if (p[i] == '\0') return true;                 // read 1
  if (p[i] == '+' || p[i] == '-') return false;
  if (p[i] < '0' || p[i] > '9') return true;     // read 1
  int64_t v = 0;
  while (i < 64 && p[i] >= '0' && p[i] <= '9') {
    if (v < 1000000000) v = v * 10 + (p[i] - '0');
    ++i;
  }
  if (i >= 64) return false;
  f.question = static_cast<int>(v);
  f.read = 2;
  i = next_word(i);
  if (i >= 64) return false;
  if (p[i] == '\0') return true;
  uint64_t after = i + 1 < 64 ? stop & (~uint64_t{0} << (i + 1)) : 0;
  if (after == 0) return false;
  int end = __builtin_ctzll(after);
  int length = end - i < 29 ? end - i : 29;
  f.uid = p + i;
  f.uid_length = length;
  f.read = 3;
  i = next_word(i + length);
  if (i >= 64) return false;
  if (p[i] == '\0') return true;
  f.flag1 = p + i;
  f.read = 4;
  i = next_word(i + 1);
  if (i >= 64) return false;
  if (p[i] == '\0') return true;
  f.flag2 = p + i;
  f.read = 5;
  return true;
}
#else
bool fast_fields(const char*, Fields&) { return false; }
#endif

// Lines are counted in batches: first every line of a batch has its fields
// read and its hashes taken, and the memory of its look-ups is asked for;
// then the lines are counted one after another, in the file's order from
// its end, by which time that memory has mostly arrived.
constexpr int kBatch = 32;

struct Line {
  char* text;  // NUL-terminated, without its line end, more than 8 characters
  size_t length;
  Fields f;
  const char* answer;
  size_t answer_length;
  uint32_t uid_hash;
  uint32_t answer_hash;
};

struct Batch {
  Line lines[kBatch];
  int count = 0;
  // Lines that could not be read in place, each in a buffer of its own.
  char copies[kBatch][kLineMax + 1 + kSlack];
};

// Reads the fields of a line and takes its hashes; false for a bad line.
bool prepare(Line& l) {
  l.f = Fields{};
  if (!fast_fields(l.text, l.f)) {
    l.f = Fields{};
    scan_fields(l.text, l.length, l.f);
  }
  if ((l.f.read != 4 && l.f.read != 5) || l.f.question < 1 || l.f.question > 20) return false;
  l.answer = l.length > 45 ? l.text + 45 : l.text + l.length;
  l.answer_length = static_cast<size_t>(l.text + l.length - l.answer);
  l.uid_hash = UIDHASH(l.f.uid, static_cast<size_t>(l.f.uid_length));
  l.answer_hash = ANSHASH(l.answer, l.answer_length);
  if (const QNREC* record = QNPEEK(l.text))
    LOOKAHEAD(record, l.f.question - 1, l.uid_hash, l.answer_hash);
  return true;
}

// Counts one line.
void count(const Line& l) {
  PROGLINE(l.text, l.length);
  const Fields& f = l.f;
  char sex = f.read == 5 ? f.flag1[0] : ' ';
  char paid = f.read == 5 ? f.flag2[0] : f.flag1[0];
  char name[9];
  std::memcpy(name, l.text, 8);
  name[8] = '\0';
  QNREC* record = QNFIND(name);
  // A user is recorded by the line for question 1, after it is counted;
  // recording first changes nothing, as that line's count does not look at
  // the user list.
  if (USERSEEN(record, f.uid, static_cast<size_t>(f.uid_length), l.uid_hash, f.question == 1))
    return;
  int index = f.question - 1;
  ANSENT* entry = ENTFINDN(record, index, l.answer, l.answer_length, l.answer_hash);
  if (entry == nullptr) entry = ADDENTRY(record, index, l.answer);
  ++entry->total;
  if (sex != 'F') ++entry->male;
  if (paid == 'P') ++entry->paid;
}

// Counts the lines of the batch; a bad line is the end, after the lines
// before it are counted.
void run(Batch& batch) {
  int good = 0;
  while (good < batch.count && prepare(batch.lines[good])) ++good;
  for (int i = 0; i < good; ++i) count(batch.lines[i]);
  if (good < batch.count) {
    PROGLINE(batch.lines[good].text, batch.lines[good].length);
    RPTERR("   Bad TALPRSPS.TXT file!");
  }
  batch.count = 0;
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

  static unsigned char block[kBlock + kSlack];
  static Batch batch;
  batch.count = 0;
  // The last byte ends the last line and is not read.
  long line_end = size > 0 ? size - 1 : 0;
  long block_start = line_end, block_end = line_end;  // bytes in `block`
  long search = line_end;                             // LF looked for below this
  bool plain = true;
  for (;;) {
    long found = -1;
    while (found < 0) {
      if (search > block_start) {
        const void* lf = memrchr(block, '\n', static_cast<size_t>(search - block_start));
        if (lf != nullptr) {
          found = block_start + (static_cast<const unsigned char*>(lf) - block);
          break;
        }
      }
      if (block_start == 0) break;
      run(batch);  // its lines may lie in the block
      block_end = block_start;
      block_start = block_end > static_cast<long>(kBlock) ? block_end - static_cast<long>(kBlock) : 0;
      size_t want = static_cast<size_t>(block_end - block_start);
      if (std::fseek(file, block_start, SEEK_SET) != 0 || std::fread(block, 1, want, file) != want)
        bad_file(file);
      plain = plain_block(block, want);
      search = block_end;
    }
    long start = found + 1;  // the line is [start, line_end)
    Line& l = batch.lines[batch.count];
    if (line_end <= block_end && plain) {
      // In place: the byte at its end (LF, or past the data) is not needed again.
      l.text = reinterpret_cast<char*>(block + (start - block_start));
      l.length = static_cast<size_t>(line_end - start);
      if (l.length > 0 && l.text[l.length - 1] == '\r') --l.length;
      if (l.length > static_cast<size_t>(kLineMax)) l.length = kLineMax;
      l.text[l.length] = '\0';
    } else {
      char* line = batch.copies[batch.count];
      int length = 0;
      bool tabs = false;
      if (line_end <= block_end) {
        take(block + (start - block_start), static_cast<size_t>(line_end - start), line, length,
             tabs);
      } else {
        // The line runs on past this block: read its head again.
        unsigned char head[512];
        long at = start;
        while (at < line_end) {
          size_t want = static_cast<size_t>(line_end - at < 512 ? line_end - at : 512);
          if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, want, file) != want)
            bad_file(file);
          if (take(head, want, line, length, tabs)) break;
          at += static_cast<long>(want);
        }
      }
      line[length] = '\0';
      if (tabs) DETAB(line);
      l.text = line;
      l.length = tabs ? std::strlen(line) : static_cast<size_t>(length);
    }
    if (l.length > 8 && ++batch.count == kBatch) run(batch);
    if (found < 0) break;
    line_end = found;
    search = found;
  }
  run(batch);
  std::fclose(file);
  PROGDONE();
}
