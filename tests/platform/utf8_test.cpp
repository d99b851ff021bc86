// The UTF-8 decoder as a table of byte strings: every length, the edges of
// each range, stray and bad bytes, cut-off characters, overlong forms,
// surrogates and points past U+10FFFF; then the three readers that use it.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/utf8.h"

namespace {

using Kind = platform::Utf8Step::Kind;

struct Utf8Case {
  const char* name;
  std::string bytes;
  Kind kind;
  char32_t point;  // for Kind::point
  size_t length;
};

const Utf8Case kCases[] = {
    {"ASCII", "A", Kind::point, U'A', 1},
    {"NUL", std::string(1, '\0'), Kind::point, 0, 1},
    {"DEL", "\x7f", Kind::point, 0x7F, 1},
    {"first of two bytes", "\xc2\x80", Kind::point, 0x80, 2},
    {"two bytes, text after", "\xc3\xa9x", Kind::point, 0xE9, 2},
    {"last of two bytes", "\xdf\xbf", Kind::point, 0x7FF, 2},
    {"first of three bytes", "\xe0\xa0\x80", Kind::point, 0x800, 3},
    {"three bytes", "\xe2\x96\x91", Kind::point, 0x2591, 3},
    {"just below the surrogates", "\xed\x9f\xbf", Kind::point, 0xD7FF, 3},
    {"just above the surrogates", "\xee\x80\x80", Kind::point, 0xE000, 3},
    {"last of three bytes", "\xef\xbf\xbf", Kind::point, 0xFFFF, 3},
    {"first of four bytes", "\xf0\x90\x80\x80", Kind::point, 0x10000, 4},
    {"last point", "\xf4\x8f\xbf\xbf", Kind::point, 0x10FFFF, 4},
    {"empty", "", Kind::partial, 0, 0},
    {"two bytes cut", "\xc3", Kind::partial, 0, 1},
    {"three bytes cut after two", "\xe2\x96", Kind::partial, 0, 2},
    {"four bytes cut after three", "\xf0\x9f\x98", Kind::partial, 0, 3},
    {"continuation byte alone", "\x80", Kind::invalid, 0, 1},
    {"last continuation byte", "\xbf", Kind::invalid, 0, 1},
    {"lead C0", "\xc0\x80", Kind::invalid, 0, 1},
    {"lead C1", "\xc1\xbf", Kind::invalid, 0, 1},
    {"lead F5", "\xf5\x80\x80\x80", Kind::invalid, 0, 1},
    {"lead FF", "\xff", Kind::invalid, 0, 1},
    {"ASCII where a continuation belongs", "\xc3" "A", Kind::invalid, 0, 1},
    {"lead where the third byte belongs", "\xe2\x96\xc3\xa9", Kind::invalid, 0, 2},
    {"bad fourth byte", "\xf0\x9f\x98" "a", Kind::invalid, 0, 3},
    {"overlong three bytes", "\xe0\x81\x81", Kind::invalid, 0, 3},
    {"overlong three-byte NUL", "\xe0\x80\x80", Kind::invalid, 0, 3},
    {"overlong four bytes", "\xf0\x8f\xbf\xbf", Kind::invalid, 0, 4},
    {"first surrogate", "\xed\xa0\x80", Kind::invalid, 0, 3},
    {"last surrogate", "\xed\xbf\xbf", Kind::invalid, 0, 3},
    {"past U+10FFFF", "\xf4\x90\x80\x80", Kind::invalid, 0, 4},
};

TEST(Utf8, DecodesOneCharacter) {
  for (const Utf8Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const platform::Utf8Step step = platform::utf8_decode(c.bytes);
    EXPECT_EQ(step.kind, c.kind);
    EXPECT_EQ(step.length, c.length);
    if (c.kind == Kind::point) {
      EXPECT_EQ(static_cast<uint32_t>(step.point), static_cast<uint32_t>(c.point));
    }
  }
}

TEST(Utf8, LengthOfEveryLeadByte) {
  for (int b = 0; b < 256; ++b) {
    const size_t want = b < 0x80 ? 1 : b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
    EXPECT_EQ(platform::utf8_length(static_cast<unsigned char>(b)), want) << "byte " << b;
  }
}

// Every glyph of the code page table reads back as the one point it is.
TEST(Utf8, CodePageGlyphsDecodeWhole) {
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = platform::cp437_utf8(static_cast<uint8_t>(code));
    const platform::Utf8Step step = platform::utf8_decode(glyph);
    EXPECT_EQ(step.kind, Kind::point) << "code " << code;
    EXPECT_EQ(step.length, glyph.size()) << "code " << code;
    EXPECT_EQ(step.point, platform::cp437_unicode(static_cast<uint8_t>(code))) << "code " << code;
  }
}

// A key typed as an overlong form is no key: "é" written in three bytes is
// skipped whole, and what follows still counts.
TEST(Utf8, KeysSentOverlongAreSkipped) {
  const std::string bytes = "\xe0\x83\xa9" "a";
  const platform::DecodeStep first = platform::decode_key(bytes, true);
  EXPECT_EQ(first.result, platform::Decoded::Skipped);
  EXPECT_EQ(first.used, 3u);
  const platform::DecodeStep second = platform::decode_key(std::string_view(bytes).substr(3), true);
  EXPECT_EQ(second.result, platform::Decoded::Key);
  EXPECT_EQ(second.key, 0x1E61);
}

}  // namespace
