// Code page 437 to Unicode and back: cp437_utf8, cp437_unicode and
// cp437_from_unicode. The table below is the whole code page, 16 codes a row;
// the control range 01h-1Fh and 7Fh carry the glyphs the display shows for
// them, not control characters. Where published tables differ we keep
// ► ◄ (10h, 11h), ß (E1h), µ (E6h) and ε (EEh).
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8.h"

namespace platform {
namespace {

constexpr const char* kGlyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// Glyphs other tables give for the same codes; accepted on the way back.
constexpr std::pair<char32_t, uint8_t> kVariants[] = {
    {U'\u25b6', 0x10}, {U'\u25c0', 0x11}, {U'\u03b2', 0xE1}, {U'\u03bc', 0xE6},
    {U'\u2208', 0xEE},
};

struct Tables {
  std::array<char32_t, 256> points{};
  std::array<std::pair<char32_t, uint8_t>, 256 + std::size(kVariants)> reverse{};
  Tables() {
    size_t n = 0;
    for (int code = 0; code < 256; ++code) {
      points[code] = utf8_decode(kGlyphs[code]).point;
      // 00h shares the blank with 20h; the blank goes back to 20h.
      reverse[n++] = {code == 0 ? U'\0' : points[code], static_cast<uint8_t>(code)};
    }
    for (const auto& v : kVariants) reverse[n++] = v;
    std::sort(reverse.begin(), reverse.end());
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

const char* cp437_utf8(uint8_t code) { return kGlyphs[code]; }

char32_t cp437_unicode(uint8_t code) { return tables().points[code]; }

int cp437_from_unicode(char32_t point) {
  if (point >= 0x20 && point < 0x7F) return static_cast<int>(point);
  if (point == 0) return -1;
  const auto& r = tables().reverse;
  auto it = std::lower_bound(r.begin(), r.end(), std::pair<char32_t, uint8_t>{point, 0});
  if (it == r.end() || it->first != point) return -1;
  return it->second;
}

}  // namespace platform
