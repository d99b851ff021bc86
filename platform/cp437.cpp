// Code page 437 to Unicode and back: cp437_utf8, cp437_unicode and
// cp437_from_unicode; for terminals without Unicode, cp437_ascii and
// cp437_line_drawing. The table below is the whole code page, 16 codes a row;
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

// The nearest plain ASCII character of each code, for a terminal whose
// character set has neither the glyph nor a line-drawing form of it.
constexpr char kAscii[257] =
    " oo****.o.oood*~"  // 00h-0Fh
    "><|!PS_|^v><L-^v"  // 10h-1Fh
    " !\"#$%&'()*+,-./"  // 20h-2Fh
    "0123456789:;<=>?"  // 30h-3Fh
    "@ABCDEFGHIJKLMNO"  // 40h-4Fh
    "PQRSTUVWXYZ[\\]^_"  // 50h-5Fh
    "`abcdefghijklmno"  // 60h-6Fh
    "pqrstuvwxyz{|}~^"  // 70h-7Fh
    "CueaaaaceeeiiiAA"  // 80h-8Fh
    "EaAooouuyOUcLYPf"  // 90h-9Fh
    "aiounNao?--24!<>"  // A0h-AFh
    "###||||++||+++++"  // B0h-BFh
    "++++-++++++++=++"  // C0h-CFh
    "+++++++++++#_##-"  // D0h-DFh
    "aBGpSsutFTOd8fen"  // E0h-EFh
    "=+><()/~o..vn2# ";  // F0h-FFh

// The VT100 line-drawing character of the box, shade, block and a few
// symbol glyphs (the keys of terminfo's acsc), 0 for the others.
char line_drawing(uint8_t code) {
  switch (code) {
    case 0xB3: case 0xBA: return 'x';                                   // │ ║
    case 0xC4: case 0xCD: return 'q';                                   // ─ ═
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';             // ┌ ╔ ╒ ╓
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return 'k';             // ┐ ╗ ╖ ╕
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';             // └ ╚ ╙ ╘
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return 'j';             // ┘ ╝ ╜ ╛
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';             // ├ ╠ ╞ ╟
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';             // ┤ ╣ ╡ ╢
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';             // ┴ ╩ ╧ ╨
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';             // ┬ ╦ ╤ ╥
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';             // ┼ ╬ ╫ ╪
    case 0xB0: case 0xB1: case 0xB2: return 'a';                        // ░ ▒ ▓
    case 0xDB: case 0xDD: case 0xDE: return '0';                        // █ ▌ ▐
    case 0x04: return '`';                                              // ♦
    case 0xF8: return 'f';                                              // °
    case 0xF1: return 'g';                                              // ±
    case 0xF9: case 0xFA: case 0x07: return '~';                        // ∙ · •
    case 0x1B: case 0x11: return ',';                                   // ← ◄
    case 0x1A: case 0x10: return '+';                                   // → ►
    case 0x19: case 0x1F: return '.';                                   // ↓ ▼
    case 0x18: case 0x1E: return '-';                                   // ↑ ▲
    case 0xF3: return 'y';                                              // ≤
    case 0xF2: return 'z';                                              // ≥
    case 0xE3: return '{';                                              // π
    case 0x9C: return '}';                                              // £
    default: return 0;
  }
}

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

char cp437_ascii(uint8_t code) { return kAscii[code]; }

char cp437_line_drawing(uint8_t code) { return line_drawing(code); }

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
