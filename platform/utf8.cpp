// utf8_decode and utf8_length: see utf8.h for the byte layout.
#include "platform/utf8.h"

namespace platform {

size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Utf8Step utf8_decode(std::string_view text) {
  using Kind = Utf8Step::Kind;
  if (text.empty()) return {Kind::partial, 0, 0};
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t n = utf8_length(lead);
  if (n == 0) return {Kind::invalid, 0, 1};
  if (n == 1) return {Kind::point, lead, 1};
  // The shift leaves only the lead byte's payload bits: for E2h, n is 3, the mask is 0Fh and the
  // point starts at 2.
  char32_t point = lead & (0x7Fu >> n);
  for (size_t i = 1; i < n; ++i) {
    if (i >= text.size()) return {Kind::partial, 0, i};
    const auto c = static_cast<unsigned char>(text[i]);
    // The length leaves out the bad byte, since it may itself start the next character.
    if ((c & 0xC0) != 0x80) return {Kind::invalid, 0, i};
    point = point << 6 | (c & 0x3Fu);
  }
  // Smallest point each length may encode, indexed by n: E0 80 80 decodes to 0, below 800h, so it
  // is rejected.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < kLeast[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return {Kind::invalid, 0, n};
  return {Kind::point, point, n};
}

}  // namespace platform
