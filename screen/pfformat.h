// PRINTF's format language, apart from where the text goes: pf_format reads a
// format and its arguments and hands every resulting byte to a sink. PFWIN's
// sink puts the bytes on the screen, CATASTRO's appends them to the line it
// logs, so the log always holds the text of the box. Private to the utility
// library (screen/ and core/).
//
// A sink has two members: put(c) for a character of the text (the screen
// spends the print delay on it and interprets control characters and ANSI
// sequences) and raw(c) for the byte a conversion specification ends with
// ("%%" prints "%", "%ld" prints "ld"), written as a glyph with no delay and
// no interpretation.
//
// The language: "%" [-] [digits] [. digits] d u x X c s. Widths and
// precisions count in 8 bits; a first "0" asks for zero padding; a precision
// cuts every conversion, numbers included; a second "-" or the end of the
// format inside a specification prints the "%" and resumes after it. A
// conversion with no argument left, or with one of the wrong kind, prints
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "screen/pfargs.h"

namespace pfwin {

struct Conversion {
  bool left = false;
  bool zero = false;
  bool has_width = false;
  bool has_precision = false;
  uint8_t number = 0;  // the number being collected: width, then precision
  uint8_t field = 0;   // the width saved at "."
};

// A run of text characters: through the sink's text(p, n) where it has one
// (the same as put() of each in turn, only cheaper), else one put() each.
template <class Sink>
void pf_text(Sink& sink, const char* text, size_t length) {
  if constexpr (requires { sink.text(text, length); }) {
    sink.text(text, length);
  } else {
    for (size_t i = 0; i < length; ++i) sink.put(static_cast<uint8_t>(text[i]));
  }
}

template <class Sink>
void pf_padding(Sink& sink, int count, char pad) {
  if (count <= 0) return;
  char run[256];
  std::memset(run, pad, static_cast<size_t>(count));
  pf_text(sink, run, static_cast<size_t>(count));
}

// Pads or cuts the converted text; lengths count in 8 bits.
template <class Sink>
void pf_field(Sink& sink, const char* text, size_t length, const Conversion& how) {
  uint8_t length8 = static_cast<uint8_t>(length);
  uint8_t width = 0;
  if (how.has_precision) {
    if (length8 > how.number) {
      length = how.number;
      length8 = how.number;
    }
    width = how.field;
  } else if (how.has_width) {
    width = how.number;
  }
  int pad = length8 < width ? width - length8 : 0;
  if (how.left) {
    pf_text(sink, text, length);
    pf_padding(sink, pad, ' ');
    return;
  }
  pf_padding(sink, pad, how.zero ? '0' : ' ');
  pf_text(sink, text, length);
}

// Decimal without leading zeros, through 10000, 1000, 100 and 10.
inline int pf_decimal(uint16_t magnitude, bool negative, char* out) {
  int n = 0;
  if (negative) out[n++] = '-';
  bool started = false;
  for (uint16_t divisor : {10000, 1000, 100, 10}) {
    int digit = magnitude / divisor;
    magnitude = static_cast<uint16_t>(magnitude % divisor);
    if (digit != 0 || started) {
      out[n++] = static_cast<char>('0' + digit);
      started = true;
    }
  }
  out[n++] = static_cast<char>('0' + magnitude);
  return n;
}

inline int pf_hex(uint16_t value, char* out) {
  static const char digits[] = "0123456789ABCDEF";
  int n = 0;
  bool started = false;
  for (int shift = 12; shift > 0; shift -= 4) {
    int digit = (value >> shift) & 0x0F;
    if (digit != 0 || started) {
      out[n++] = digits[digit];
      started = true;
    }
  }
  out[n++] = digits[value & 0x0F];
  return n;
}

template <class Sink>
void pf_convert(Sink& sink, char conversion, const PfArg* arg, const Conversion& how) {
  if (arg == nullptr) return;
  char number[8];
  int n = 0;
  if (conversion == 's') {
    if (arg->kind != PfArg::Kind::text) return;
    const char* text = arg->text != nullptr ? arg->text : "";
    pf_field(sink, text, std::strlen(text), how);
    return;
  }
  if (arg->kind != PfArg::Kind::word) return;
  switch (conversion) {
    case 'd': {
      int16_t value = static_cast<int16_t>(arg->word);
      bool negative = value < 0;
      n = pf_decimal(negative ? static_cast<uint16_t>(0u - arg->word) : arg->word, negative,
                     number);
      break;
    }
    case 'u':
      n = pf_decimal(arg->word, false, number);
      break;
    case 'x':
    case 'X':
      n = pf_hex(arg->word, number);
      break;
    case 'c':
      number[n++] = static_cast<char>(arg->word & 0xFF);
      break;
  }
  pf_field(sink, number, static_cast<size_t>(n), how);
}

inline bool pf_is_conversion(uint8_t b) {
  return b == 'd' || b == 'u' || b == 'x' || b == 'X' || b == 'c' || b == 's';
}

template <class Sink>
void pf_format(Sink& sink, const char* format, const PfArg* args, int count) {
  int next = 0;
  const char* f = format;
  while (*f != 0) {
    if (*f != '%') {
      const char* run = f;
      while (*f != 0 && *f != '%') ++f;
      pf_text(sink, run, static_cast<size_t>(f - run));
      continue;
    }
    ++f;
    const char* after_percent = f;
    Conversion how;
    bool first = true;
    for (;;) {
      uint8_t b = static_cast<uint8_t>(*f);
      if (b == 0 || (b == '-' && !first)) {
        // Not a conversion after all: the "%" and what follows print as text.
        sink.put('%');
        f = after_percent;
        break;
      }
      ++f;
      first = false;
      if (b == '-') {
        how.left = true;
      } else if (b >= '0' && b <= '9') {
        how.number = static_cast<uint8_t>(how.number * 10 + (b - '0'));
        if (how.number == 0)
          how.zero = true;
        else
          how.has_width = true;
      } else if (b == '.') {
        how.field = how.number;
        how.number = 0;
        how.has_precision = true;
      } else if (pf_is_conversion(b)) {
        pf_convert(sink, static_cast<char>(b), next < count ? &args[next++] : nullptr, how);
        break;
      } else {
        sink.raw(b);
        break;
      }
    }
  }
}

}  // namespace pfwin
