// Terminal bytes to PC key codes (scan code << 8 | character code).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

enum class Decoded {
  Key,       // `key` is the key the first `used` bytes make
  Skipped,   // the first `used` bytes make no key (an unknown sequence)
  NeedMore,  // the bytes so far begin a longer sequence: wait for more
};
struct DecodeStep {
  Decoded result = Decoded::NeedMore;
  uint16_t key = 0;
  size_t used = 0;
};

// Decodes the first key of `bytes` (not empty). With `final` set no more bytes
// will follow soon (the Esc delay passed or input ended), so a lone Esc is the
// Esc key and an unfinished sequence is skipped; NeedMore is never returned.
DecodeStep decode_key(std::string_view bytes, bool final);

// The PC code of a character typed on the PC's US keyboard (ASCII with the
// scan code of its key, control characters as Ctrl plus the letter); other
// code page 437 characters come with scan code 0, as Alt plus the keypad
// gives them.
uint16_t pc_key_for_char(uint8_t code);

// PC codes of the keys without a character, and of a few with one.
namespace pc {
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08, kTab = 0x0F09,
                   kShiftTab = 0x0F00, kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00,
                   kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00, kPgUp = 0x4900,
                   kPgDn = 0x5100, kIns = 0x5200, kDel = 0x5300, kCentre = 0x4C00;
// F1..F10, Shift-, Ctrl- and Alt- F1..F10, and F11/F12, by the scan code.
constexpr uint16_t function_key(int n) {  // n = 1..12
  return static_cast<uint16_t>((n <= 10 ? 0x3A + n : 0x85 + (n - 11)) << 8);
}
}  // namespace pc

// A function key with modifiers as the PC reports it (n = 1..12;
// modifier: 1 none, 2 Shift, 3 Alt, 5 Ctrl, as xterm numbers them).
uint16_t pc_function_key(int n, int modifier);
// A cursor or editing key with xterm's modifier (Ctrl gives the PC's Ctrl
// codes where it has them; other modifiers leave the key as it is).
uint16_t pc_modified_key(uint16_t plain, int modifier);
// Alt plus a letter or digit (char code 0, the key's scan code); 0 if none.
uint16_t pc_alt_key(uint8_t ch);

}  // namespace platform
