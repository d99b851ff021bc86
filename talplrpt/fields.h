// Field scanning for the two line readers (RDTMPL, RDRESP): the conversions
// "%Nc", "%d" and "%Ns" with the C library's rules (white space is blank,
// tab, LF, VT, FF and CR; "%d" and "%s" skip it first), written out so that a
// line costs a few comparisons per character. Each call returns false when
// the conversion does not succeed, leaving the position where it stopped.
#pragma once
#include <cstdint>
#include <cstring>

namespace fields {

inline bool white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Scanner {
  const char* p;
  const char* end;  // the terminating NUL

  // Blank runs (the padding of the user ID) are passed 8 at a time.
  void skip_white() {
    constexpr uint64_t blanks = 0x2020202020202020ULL;
    uint64_t w;
    while (end - p >= 8 && (std::memcpy(&w, p, 8), w == blanks)) p += 8;
    while (white(*p)) ++p;
  }

  // "%Nc": exactly n characters, white space included.
  bool chars(int n, char* out) {
    for (int i = 0; i < n; ++i) {
      if (p[i] == '\0') return false;
    }
    for (int i = 0; i < n; ++i) out[i] = p[i];
    p += n;
    return true;
  }

  // "%d": optional sign and at least one digit; a value out of range is
  // held at a large magnitude, which every caller rejects.
  bool number(int& value) {
    skip_white();
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      if (v < 1000000000) v = v * 10 + (*p - '0');
      ++p;
    }
    value = static_cast<int>(negative ? -v : v);
    return true;
  }

  // "%Ns": a run of at most n characters that are not white space; `out`
  // holds n + 1 bytes.
  bool word(int n, char* out) {
    skip_white();
    if (*p == '\0') return false;
    int i = 0;
    while (i < n && *p != '\0' && !white(*p)) out[i++] = *p++;
    out[i] = '\0';
    return true;
  }

  // "%Ns" read in place: where the run starts and its length.
  bool word(int n, const char*& start, int& length) {
    skip_white();
    if (*p == '\0') return false;
    start = p;
    const char* stop = end - p < n ? end : p + n;
    while (p < stop && !white(*p)) ++p;
    length = static_cast<int>(p - start);
    return true;
  }
};

}  // namespace fields
