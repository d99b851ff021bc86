// The response reader's block reader and field scanner (rdblock.h): blocks
// of talprsps.txt cut into lines from the last to the first through bitmaps
// of their LFs, and the fields of a line read with the C library's rules,
// 64 characters at a time, with AVX2 where the processor has it and SSE2
// otherwise.
#include "talplrpt/rdblock.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "talplrpt/fields.h"
#include "talplrpt/talplrpt.h"

namespace rdblock {
namespace {

// Marks words [from, to) of a block, from the last to the first: the bits
// of its LFs, and of its odd bytes (NUL, tab, a CR that does not stand
// just before an LF), bit i of word w for byte 64w + i, 64 bytes at a time,
// with AVX2 where the processor has it. `next_lf` is bit 0 of word `to`'s
// LFs, and comes back as that of word `from`. True when no byte is odd.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline uint64_t bits(__m256i lo, __m256i hi) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(hi))} << 32;
}

__attribute__((target("avx2"))) bool mark_wide(const unsigned char* b, size_t from, size_t to,
                                               uint64_t* lfs, uint64_t* odds, uint64_t& next_lf) {
  const __m256i lf_byte = _mm256_set1_epi8('\n'), cr_byte = _mm256_set1_epi8('\r');
  const __m256i tab_byte = _mm256_set1_epi8('\t'), zero = _mm256_setzero_si256();
  uint64_t any = 0, next = next_lf;
  for (size_t w = to; w-- > from;) {
    __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 64 * w));
    __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 64 * w + 32));
    uint64_t lf = bits(_mm256_cmpeq_epi8(lo, lf_byte), _mm256_cmpeq_epi8(hi, lf_byte));
    uint64_t cr = bits(_mm256_cmpeq_epi8(lo, cr_byte), _mm256_cmpeq_epi8(hi, cr_byte));
    // min(c, c ^ 9) is 0 for a NUL and a tab only.
    uint64_t odd = bits(_mm256_cmpeq_epi8(_mm256_min_epu8(lo, _mm256_xor_si256(lo, tab_byte)), zero),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(hi, _mm256_xor_si256(hi, tab_byte)), zero));
    odd |= cr & ~(lf >> 1 | next << 63);
    lfs[w] = lf;
    odds[w] = odd;
    any |= odd;
    next = lf & 1;
  }
  next_lf = next;
  return any == 0;
}
#endif

bool mark_narrow(const unsigned char* b, size_t from, size_t to, uint64_t* lfs, uint64_t* odds,
                 uint64_t& next_lf) {
  uint64_t any = 0, next = next_lf;
  for (size_t w = to; w-- > from;) {
    uint64_t lf = 0, cr = 0, odd = 0;
#if defined(__SSE2__)
    const __m128i lf_byte = _mm_set1_epi8('\n'), cr_byte = _mm_set1_epi8('\r');
    const __m128i tab_byte = _mm_set1_epi8('\t'), zero = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 64 * w + 16 * k));
      auto bits = [k](__m128i m) { return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(m))} << (16 * k); };
      lf |= bits(_mm_cmpeq_epi8(v, lf_byte));
      cr |= bits(_mm_cmpeq_epi8(v, cr_byte));
      odd |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_xor_si128(v, tab_byte)), zero));
    }
#else
    for (int i = 0; i < 64; ++i) {
      unsigned char c = b[64 * w + i];
      lf |= uint64_t{c == '\n'} << i;
      cr |= uint64_t{c == '\r'} << i;
      odd |= uint64_t{c == 0 || c == '\t'} << i;
    }
#endif
    odd |= cr & ~(lf >> 1 | next << 63);
    lfs[w] = lf;
    odds[w] = odd;
    any |= odd;
    next = lf & 1;
  }
  next_lf = next;
  return any == 0;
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

}  // namespace

void scan_fields(const char* line, size_t length, Fields& f) {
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
namespace {

// The read of fast_fields from the blanks of the 64 characters after the
// name field: bit i of `white` is set when character 8 + i is white space
// (blank, tab, LF, VT, FF or CR).
inline __attribute__((always_inline)) bool fields_from(const char* line, size_t length, Fields& f,
                                                       uint64_t white) {
  const int n = static_cast<int>(length) - 8;  // characters after the name field, at least 1
  const char* p = line + 8;
  auto digit = [&](int at) { return static_cast<unsigned>(p[at] - '0') <= 9; };
  // The line as the polls module writes it ("%02d %-29s %c %c" after the
  // name field) is read from its blanks at once: two digits and a blank, an
  // ID of at most 29 characters padded with blanks to character 40 (bit
  // 32), the flags at 41 and 43 (bits 33 and 35) with a blank between. All
  // of them lie within the line: past its end `white` is not masked yet.
  if (n >= 36 && (white & 0xF) == 4 && (white >> 32 & 0xF) == 5 && digit(0) && digit(1)) {
    int uid_length = __builtin_ctzll(white >> 3);  // 1 to 29: bit 32 is white
    uint64_t pad = (~uint64_t{0} << (3 + uid_length)) & ((uint64_t{1} << 33) - 1);
    if ((white & pad) == pad) {
      f.question = (p[0] - '0') * 10 + (p[1] - '0');
      f.uid = p + 3;
      f.uid_length = uid_length;
      f.flag1 = p + 33;
      f.flag2 = p + 35;
      f.read = 5;
      return true;
    }
  }
  uint64_t inside = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  white &= inside;
  uint64_t stop = white | ~inside;
  // The first non-white character at or after i (n at the line's end), 64
  // when the window ends first.
  auto next_word = [&](int i) -> int {
    if (i >= 64) return 64;
    uint64_t m = ~white & (~uint64_t{0} << i);
    return m == 0 ? 64 : __builtin_ctzll(m);
  };
  int i = next_word(0);
  if (i >= 64) return false;
  if (i >= n) return true;                       // read 1
  if (p[i] == '+' || p[i] == '-') return false;
  if (!digit(i)) return true;                    // read 1
  int64_t v = p[i] - '0';
  // One or two digits, the question numbers, without the loop.
  if (i + 1 < n && i + 1 < 64 && digit(i + 1)) {
    v = v * 10 + (p[i + 1] - '0');
    i += 2;
    while (i < n && i < 64 && digit(i)) {
      if (v < 1000000000) v = v * 10 + (p[i] - '0');
      ++i;
    }
  } else {
    ++i;
  }
  if (i >= 64) return false;
  f.question = static_cast<int>(v);
  f.read = 2;
  i = next_word(i);
  if (i >= 64) return false;
  if (i >= n) return true;
  uint64_t after = i + 1 < 64 ? stop & (~uint64_t{0} << (i + 1)) : 0;
  if (after == 0) return false;
  int end = __builtin_ctzll(after);
  int uid_length = end - i < 29 ? end - i : 29;
  f.uid = p + i;
  f.uid_length = uid_length;
  f.read = 3;
  i = next_word(i + uid_length);
  if (i >= 64) return false;
  if (i >= n) return true;
  f.flag1 = p + i;
  f.read = 4;
  i = next_word(i + 1);
  if (i >= 64) return false;
  if (i >= n) return true;
  f.flag2 = p + i;
  f.read = 5;
  return true;
}

bool fields_narrow(const char* line, size_t length, Fields& f) {
  uint64_t white = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 8 + 16 * k));
    __m128i from9 = _mm_sub_epi8(v, _mm_set1_epi8(9));
    __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                              _mm_cmpeq_epi8(_mm_min_epu8(from9, _mm_set1_epi8(4)), from9));
    white |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ws))} << (16 * k);
  }
  return fields_from(line, length, f, white);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) bool fields_wide(const char* line, size_t length, Fields& f) {
  uint64_t white = 0;
  for (int k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + 8 + 32 * k));
    __m256i from9 = _mm256_sub_epi8(v, _mm256_set1_epi8(9));
    __m256i ws = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')),
                                 _mm256_cmpeq_epi8(_mm256_min_epu8(from9, _mm256_set1_epi8(4)), from9));
    white |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(ws))} << (32 * k);
  }
  return fields_from(line, length, f, white);
}
#endif

}  // namespace

// The same read with the blanks of the 64 characters after the name field
// found at once (bit i of `white` is set when character 8 + i is white
// space, of `stop` when it is white space or past the line's end), with
// AVX2 where the processor has it. The line need not end in a NUL, but 72
// bytes from its start can be read. False when a field does not end within
// those characters or the number has a sign: the caller scans.
bool fast_fields(const char* line, size_t length, Fields& f) {
#if defined(__x86_64__) || defined(__i386__)
  if (wide_scan) return fields_wide(line, length, f);
#endif
  return fields_narrow(line, length, f);
}
#else
bool fast_fields(const char*, size_t, Fields&) { return false; }
#endif

#if defined(__x86_64__) || defined(__i386__)
// Asked before main: the processor's features are read first.
bool wide_scan = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#else
bool wide_scan = false;
#endif


bool Source::read(long at, unsigned char* into, size_t want) {
  std::lock_guard<std::mutex> hold(lock);
  return std::fseek(file, at, SEEK_SET) == 0 && std::fread(into, 1, want, file) == want;
}

long block_count(long data_end) {
  return data_end == 0 ? 1 : (data_end + static_cast<long>(kBlock) - 1) / static_cast<long>(kBlock);
}

// The line from `start`, whose end lies past the block, read on from the
// file into `line`: up to its LF, the last byte or kLineMax characters.
bool BlockReader::read_on(long start, int& taken, bool& tabs) {
  unsigned char head[512];
  for (long at = start; at < data_end;) {
    size_t want = static_cast<size_t>(data_end - at < 512 ? data_end - at : 512);
    if (!source->read(at, head, want)) return false;
    const void* lf = std::memchr(head, '\n', want);
    size_t part = lf == nullptr ? want : static_cast<size_t>(static_cast<const unsigned char*>(lf) - head);
    if (take(head, part, line, taken, tabs) || lf != nullptr) break;
    at += static_cast<long>(want);
  }
  return true;
}

// Reads the pieces of the block below the part read until byte `at` is
// read, and marks them: an odd byte is a NUL, a tab or a CR that does not
// stand just before an LF (or at the block's end).
bool BlockReader::reach(size_t at) {
  while (low > at) {
    size_t from = (low - 1) / kPiece * kPiece;
    if (!source->read(block_start + static_cast<long>(from), block + from, low - from)) return false;
    size_t first = from / 64, last = (low + 63) / 64;
    uint64_t next_lf = last < (size + 63) / 64 ? lfs[last] & 1 : 0;
    if (size % 64 != 0 && last == (size + 63) / 64) {
      // The block's last word, in part: a CR may end the block.
      --last;
      uint64_t lf = 0, odd = 0;
      for (size_t i = 64 * last; i < size; ++i) {
        unsigned char c = block[i];
        lf |= uint64_t{c == '\n'} << (i % 64);
        bool stray_cr = c == '\r' && i + 1 < size && block[i + 1] != '\n';
        odd |= uint64_t{c == 0 || c == '\t' || stray_cr} << (i % 64);
      }
      lfs[last] = lf;
      odds[last] = odd;
      clean &= odd == 0;
      next_lf = lf & 1;
    } else if (last == (size + 63) / 64) {
      next_lf = 1;  // a CR may end the block
    }
#if defined(__x86_64__) || defined(__i386__)
    if (wide_scan) clean &= mark_wide(block, first, last, lfs, odds, next_lf);
    else
#endif
      clean &= mark_narrow(block, first, last, lfs, odds, next_lf);
    low = from;
  }
  return true;
}

int BlockReader::earlier_lf(size_t w, long& lf) {
  uint64_t m = 0;
  while (m == 0) {
    if (w == 0) {
      lf = -1;
      return 0;
    }
    --w;
    if (64 * w < low && !reach(64 * w)) return -1;
    m = lfs[w];
  }
  lf = static_cast<long>(w * 64 + 63 - static_cast<size_t>(__builtin_clzll(m)));
  return 0;
}

bool BlockReader::plain(size_t from, size_t to) const {
  if (from >= to) return true;
  size_t first = from / 64, last = (to - 1) / 64;
  uint64_t head = ~uint64_t{0} << (from % 64), tail = ~uint64_t{0} >> (63 - (to - 1) % 64);
  if (first == last) return (odds[first] & head & tail) == 0;
  if ((odds[first] & head) != 0) return false;
  for (size_t w = first + 1; w < last; ++w)
    if (odds[w] != 0) return false;
  return (odds[last] & tail) == 0;
}

Cut BlockReader::cut(long k, LineSink sink, void* context) {
  long block_end = data_end - k * static_cast<long>(kBlock);
  block_start = block_end > static_cast<long>(kBlock) ? block_end - static_cast<long>(kBlock) : 0;
  size = static_cast<size_t>(block_end - block_start);
  low = size;
  clean = true;
  if (size > 0 && !reach(size - 1)) return Cut::kReadError;
  long line_end = -1;    // the end of the block's last line lies past it
  long search = block_end;
  for (;;) {
    // The block's last LF before `search`: mostly in the same word or the
    // one before, within the part read.
    long lf = -1;
    if (search > block_start) {
      size_t end = static_cast<size_t>(search - block_start) - 1;  // the last byte looked at
      size_t w = end / 64;
      if (64 * w < low && !reach(64 * w)) return Cut::kReadError;
      uint64_t m = lfs[w] & (~uint64_t{0} >> (63 - end % 64));
      if (m == 0 && w > 0 && 64 * (w - 1) >= low) m = lfs[--w];
      if (m != 0) lf = static_cast<long>(64 * w + 63 - static_cast<size_t>(__builtin_clzll(m)));
      else if (earlier_lf(w, lf) < 0) return Cut::kReadError;
    }
    if (lf < 0 && block_start != 0) break;
    long found = lf < 0 ? -1 : block_start + lf;
    long start = found + 1;  // the line is [start, line_end)
    const char* text;
    size_t length;
    if (line_end >= 0 &&
        (clean || plain(static_cast<size_t>(start - block_start), static_cast<size_t>(line_end - block_start)))) {
      text = reinterpret_cast<const char*>(block + (start - block_start));
      length = static_cast<size_t>(line_end - start);
      if (length > 0 && text[length - 1] == '\r') --length;
      if (length > static_cast<size_t>(kLineMax)) length = kLineMax;
    } else {
      int taken = 0;
      bool tabs = false;
      if (line_end >= 0) {
        take(block + (start - block_start), static_cast<size_t>(line_end - start), line, taken,
             tabs);
      } else if (!read_on(start, taken, tabs)) {
        return Cut::kReadError;
      }
      line[taken] = '\0';
      if (tabs) DETAB(line);
      text = line;
      length = tabs ? std::strlen(line) : static_cast<size_t>(taken);
    }
    if (length > 8 && !sink(context, text, length)) return Cut::kStopped;
    if (found < 0) break;
    line_end = found;
    search = found;
  }
  return Cut::kDone;
}

}  // namespace rdblock
