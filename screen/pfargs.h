// Arguments of the screen engine's formatted output (PRINTF, PRAT, CATASTRO).
// The PC passed 16-bit words and 32-bit string pointers on the stack; here each
// argument carries its kind, so a conversion with no argument left, or with an
// argument of the wrong kind, prints nothing instead of reading stray memory.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

struct PfArg {
  enum class Kind : uint8_t { word, text };
  Kind kind = Kind::word;
  uint16_t word = 0;           // %d %u %x %c: the low 16 bits
  const char* text = nullptr;  // %s
};

inline PfArg pf_arg(const char* text) { return {PfArg::Kind::text, 0, text}; }
inline PfArg pf_arg(char* text) { return {PfArg::Kind::text, 0, text}; }
inline PfArg pf_arg(const unsigned char* text) {
  return {PfArg::Kind::text, 0, reinterpret_cast<const char*>(text)};
}
inline PfArg pf_arg(unsigned char* text) {
  return {PfArg::Kind::text, 0, reinterpret_cast<const char*>(text)};
}
inline PfArg pf_arg(const std::string& text) { return {PfArg::Kind::text, 0, text.c_str()}; }
template <class T>
  requires(std::integral<T> || std::is_enum_v<T>)
inline PfArg pf_arg(T value) {
  return {PfArg::Kind::word, static_cast<uint16_t>(value), nullptr};
}
inline PfArg pf_arg(const PfArg& arg) { return arg; }
