// The key decoder: decode_key turns the bytes a terminal sends into PC key
// codes; pc_key_for_char, pc_function_key and pc_alt_key give the codes of
// the PC's US keyboard. It understands the xterm, tmux/screen, Linux console
// and rxvt forms of the cursor, editing and function keys, Alt as a leading
// Esc, and UTF-8 characters that code page 437 has.
#include "platform/keydecode.h"

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace platform {
namespace {

// Scan codes of the printable ASCII characters 20h-7Eh on the US layout.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // sp ! " # $ % & ' ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @ A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // ` a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z { | } ~
};

constexpr uint16_t make(uint8_t scan, uint8_t ch) { return static_cast<uint16_t>(scan << 8 | ch); }

DecodeStep key(uint16_t code, size_t used) { return {Decoded::Key, code, used}; }
DecodeStep skipped(size_t used) { return {Decoded::Skipped, 0, used}; }
DecodeStep need_more() { return {Decoded::NeedMore, 0, 0}; }

// Cursor and editing keys with Ctrl, where the PC has a code for them.
uint16_t with_ctrl(uint16_t plain) {
  switch (plain) {
    case pc::kLeft: return 0x7300;
    case pc::kRight: return 0x7400;
    case pc::kHome: return 0x7700;
    case pc::kEnd: return 0x7500;
    case pc::kPgUp: return 0x8400;
    case pc::kPgDn: return 0x7600;
    default: return plain;
  }
}

// xterm's modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4) applied to a
// cursor or editing key.
uint16_t modified(uint16_t plain, int modifier) { return pc_modified_key(plain, modifier); }

// The key of a final letter after ESC [ or ESC O (cursor keys, xterm's
// Home/End, SS3 F1-F4); 0 if none.
uint16_t letter_key(char final, int modifier) {
  switch (final) {
    case 'A': return modified(pc::kUp, modifier);
    case 'B': return modified(pc::kDown, modifier);
    case 'C': return modified(pc::kRight, modifier);
    case 'D': return modified(pc::kLeft, modifier);
    case 'E': return pc::kCentre;
    case 'H': return modified(pc::kHome, modifier);
    case 'F': return modified(pc::kEnd, modifier);
    case 'P': return pc_function_key(1, modifier);
    case 'Q': return pc_function_key(2, modifier);
    case 'R': return pc_function_key(3, modifier);
    case 'S': return pc_function_key(4, modifier);
    default: return 0;
  }
}

// The key of ESC [ n ~ (vt220, tmux, console, rxvt); 0 if none.
uint16_t tilde_key(int n, int modifier) {
  switch (n) {
    case 1: case 7: return modified(pc::kHome, modifier);
    case 2: return pc::kIns;
    case 3: return pc::kDel;
    case 4: case 8: return modified(pc::kEnd, modifier);
    case 5: return modified(pc::kPgUp, modifier);
    case 6: return modified(pc::kPgDn, modifier);
    case 11: case 12: case 13: case 14: case 15: return pc_function_key(n - 10, modifier);
    case 17: case 18: case 19: case 20: case 21: return pc_function_key(n - 11, modifier);
    case 23: case 24: return pc_function_key(n - 12, modifier);
    default: return 0;
  }
}

// Pre: ESC [ has been read (`at` indexes the byte after '[').
DecodeStep csi(std::string_view b, size_t at, bool final) {
  if (at < b.size() && b[at] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (at + 1 >= b.size()) return final ? skipped(b.size()) : need_more();
    char c = b[at + 1];
    if (c >= 'A' && c <= 'E') return key(pc_function_key(c - 'A' + 1, 1), at + 2);
    return skipped(at + 2);
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  for (size_t i = at; i < b.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 1000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      count = (count == 0 ? 1 : count) + 1;
    } else if (c >= 0x40 && c <= 0x7E) {
      int modifier = count >= 2 ? params[1] : 1;
      uint16_t k = 0;
      if (c == '~') k = tilde_key(params[0], modifier);
      else if (c == 'Z') k = pc::kShiftTab;
      else k = letter_key(static_cast<char>(c), modifier);
      return k ? key(k, i + 1) : skipped(i + 1);
    } else if (c < 0x20 || c > 0x7E) {
      return skipped(i);  // not a sequence after all: drop what came before
    }
  }
  return final ? skipped(b.size()) : need_more();
}

// Pre: ESC O has been read (`at` indexes the byte after 'O').
DecodeStep ss3(std::string_view b, size_t at, bool final) {
  // xterm sends modifiers inside SS3 as digits: ESC O 5 P.
  int modifier = 1;
  size_t i = at;
  while (i < b.size() && b[i] >= '0' && b[i] <= '9') modifier = b[i++] - '0';
  if (i >= b.size()) return final ? skipped(b.size()) : need_more();
  char c = b[i];
  if (c == 'M') return key(pc::kEnter, i + 1);  // keypad Enter
  uint16_t k = letter_key(c, modifier);
  return k ? key(k, i + 1) : skipped(i + 1);
}

// ASCII and bytes that start no UTF-8 character are raw code page bytes.
DecodeStep utf8(std::string_view b, bool final) {
  const auto lead = static_cast<unsigned char>(b[0]);
  if (lead < 0x80 || utf8_length(lead) == 0) return key(pc_key_for_char(lead), 1);
  const Utf8Step c = utf8_decode(b);
  if (c.kind == Utf8Step::Kind::partial) return final ? skipped(b.size()) : need_more();
  if (c.kind == Utf8Step::Kind::invalid) return skipped(c.length);
  int code = cp437_from_unicode(c.point);
  return code < 0 ? skipped(c.length) : key(pc_key_for_char(static_cast<uint8_t>(code)), c.length);
}

}  // namespace

uint16_t pc_key_for_char(uint8_t c) {
  switch (c) {
    case 0x0D: case 0x0A: return pc::kEnter;
    case 0x08: case 0x7F: return pc::kBackspace;
    case 0x09: return pc::kTab;
    case 0x1B: return pc::kEsc;
    case 0x00: return 0x0300;  // Ctrl-@
    case 0x1C: return make(0x2B, c);
    case 0x1D: return make(0x1B, c);
    case 0x1E: return make(0x07, c);
    case 0x1F: return make(0x0C, c);
    default: break;
  }
  if (c < 0x20) return make(kAsciiScan['a' - 0x20 + c - 1], c);  // Ctrl-A .. Ctrl-Z
  if (c < 0x7F) return make(kAsciiScan[c - 0x20], c);
  return make(0, c);
}

uint16_t pc_modified_key(uint16_t plain, int modifier) {
  return modifier > 1 && ((modifier - 1) & 4) ? with_ctrl(plain) : plain;
}

uint16_t pc_function_key(int n, int modifier) {
  if (n < 1 || n > 12) return 0;
  int m = modifier > 1 ? modifier - 1 : 0;
  if (n > 10) {  // F11/F12: 85h/86h, Shift 87h/88h, Ctrl 89h/8Ah, Alt 8Bh/8Ch
    int base = m & 4 ? 0x89 : m & 2 ? 0x8B : m & 1 ? 0x87 : 0x85;
    return make(static_cast<uint8_t>(base + n - 11), 0);
  }
  int base = m & 4 ? 0x5E : m & 2 ? 0x68 : m & 1 ? 0x54 : 0x3B;
  return make(static_cast<uint8_t>(base + n - 1), 0);
}

uint16_t pc_alt_key(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
  if (ch >= 'A' && ch <= 'Z') return make(kAsciiScan[ch - 0x20], 0);
  if (ch >= '1' && ch <= '9') return make(static_cast<uint8_t>(0x78 + ch - '1'), 0);
  if (ch == '0') return make(0x81, 0);
  if (ch == '-') return make(0x82, 0);
  if (ch == '=') return make(0x83, 0);
  return 0;
}

DecodeStep decode_key(std::string_view b, bool final) {
  if (b.empty()) return skipped(0);
  if (b[0] != '\x1b') {
    if (b[0] == '\r' && b.size() > 1 && b[1] == '\n') return key(pc::kEnter, 2);
    return utf8(b, final);
  }
  if (b.size() == 1) return final ? key(pc::kEsc, 1) : need_more();
  const char second = b[1];
  if (second == '[') return csi(b, 2, final);
  if (second == 'O') {
    if (b.size() == 2) return final ? key(pc_alt_key('O'), 2) : need_more();
    return ss3(b, 2, final);
  }
  // Alt plus a key arrives as Esc and the key.
  if (uint16_t alt = pc_alt_key(static_cast<uint8_t>(second))) return key(alt, 2);
  return key(pc::kEsc, 1);
}

}  // namespace platform
