// UTF-8, read one character at a time: utf8_decode is the one decoder of the
// system, for the keys a terminal sends, the glyph table of code page 437 and
// the message-file compiler's sources. It reads from memory only.
//
// A character is a lead byte and its continuation bytes (10xxxxxx):
//   0xxxxxxx                                 U+0000..U+007F
//   110xxxxx 10xxxxxx                        U+0080..U+07FF     (lead C2-DF)
//   1110xxxx 10xxxxxx 10xxxxxx               U+0800..U+FFFF     (lead E0-EF)
//   11110xxx 10xxxxxx 10xxxxxx 10xxxxxx      U+10000..U+10FFFF  (lead F0-F4)
// Overlong forms, the surrogates U+D800..U+DFFF and points past U+10FFFF are
// not characters.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

struct Utf8Step {
  enum class Kind : uint8_t {
    point,    // `point` is the character of the first `length` bytes
    partial,  // the `length` bytes there are begin a character: more must follow
    invalid,  // the first `length` bytes are no character (a stray or bad byte,
              // an overlong form, a surrogate, a point past U+10FFFF)
  };
  Kind kind = Kind::partial;
  char32_t point = 0;
  size_t length = 0;
};

// The length of the character a lead byte starts (1 to 4), 0 for a byte that
// starts none (a continuation byte, C0h, C1h, F5h-FFh).
size_t utf8_length(unsigned char lead);

// Decodes the character `text` starts with. A bad continuation byte ends the
// invalid run before it, so the caller can read on from there; an empty text
// is partial.
Utf8Step utf8_decode(std::string_view text);

}  // namespace platform
