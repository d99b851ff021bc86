// Order-preserving key encodings: every key value becomes a byte string whose
// plain byte order (SQLite's order for BLOBs) is the key's order, so each key
// is one SQLite index. Each segment is encoded to a fixed width, so segments
// concatenate without changing the order.
//   string       the bytes (upper-cased when case-insensitive)
//   integer      signed little-endian: bytes reversed, sign bit flipped
//   autoincrement as integer
//   unsigned binary (and the binary flag): bytes reversed
//   zstring      the bytes up to the first NUL in the segment, NUL-padded
//   lstring      the counted bytes NUL-padded, then the count
//   other types  the bytes as unsigned bytes
// Descending segments have every byte inverted.
#include <cctype>
#include <cstring>

#include "btrieve/engine.h"

namespace btrieve {

namespace {

uint8_t fold(uint8_t c, bool insensitive) {
  return insensitive && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

// Writes the segment's s.length bytes at `o`.
void encode_segment(const Segment& s, const uint8_t* v, uint8_t* o) {
  size_t n = s.length;
  bool ci = s.flags & kCaseInsensitive;
  switch (s.type) {
    case kInteger:
    case kAutoIncrement:
      for (size_t i = 0; i < n; ++i) o[i] = v[n - 1 - i];
      o[0] ^= 0x80;
      break;
    case kUnsignedBinary:
      for (size_t i = 0; i < n; ++i) o[i] = v[n - 1 - i];
      break;
    case kZstring: {
      size_t i = 0;
      if (ci) for (; i < n && v[i]; ++i) o[i] = fold(v[i], true);
      else for (; i < n && v[i]; ++i) o[i] = v[i];
      std::memset(o + i, 0, n - i);
      break;
    }
    case kLstring: {
      size_t count = v[0] < n - 1 ? v[0] : n - 1;
      for (size_t i = 0; i < count; ++i) o[i] = fold(v[1 + i], ci);
      std::memset(o + count, 0, n - 1 - count);
      o[n - 1] = static_cast<uint8_t>(count);
      break;
    }
    case kString:
    default:
      if (ci && s.type == kString) for (size_t i = 0; i < n; ++i) o[i] = fold(v[i], true);
      else std::memcpy(o, v, n);
      break;
  }
  if (s.flags & kDescending)
    for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>(~o[i]);
}

bool segment_null(const Segment& s, const uint8_t* v) {
  for (size_t i = 0; i < s.length; ++i)
    if (v[i] != s.null_value) return false;
  return true;
}

// Keys are encoded for every write and every keyed read: the room for the
// whole key is made once and each segment written into it in place.
uint8_t* key_room(const Key& key, std::string& out) {
  size_t n = 0;
  for (const Segment& s : key.segments) n += s.length;
  out.resize(n);
  return reinterpret_cast<uint8_t*>(out.data());
}

}  // namespace

bool encode_record_key(const Key& key, const uint8_t* record, std::string& out) {
  out.clear();
  if (key.null_key) {
    bool all_null = true;
    for (const Segment& s : key.segments) all_null = all_null && segment_null(s, record + s.position - 1);
    if (all_null) return false;
  }
  uint8_t* o = key_room(key, out);
  for (const Segment& s : key.segments) {
    encode_segment(s, record + s.position - 1, o);
    o += s.length;
  }
  return true;
}

void encode_buffer_key(const Key& key, const uint8_t* value, std::string& out) {
  uint8_t* o = key_room(key, out);
  for (const Segment& s : key.segments) {
    encode_segment(s, value, o);
    value += s.length;
    o += s.length;
  }
}

void extract_key(const Key& key, const uint8_t* record, std::string& out) {
  out.clear();
  for (const Segment& s : key.segments)
    out.append(reinterpret_cast<const char*>(record + s.position - 1), s.length);
}

int64_t key_integer(const Segment& s, const uint8_t* v) {
  uint64_t u = 0;
  for (size_t i = 0; i < s.length; ++i) u |= static_cast<uint64_t>(v[i]) << (8 * i);
  if (s.length < 8 && (u >> (8 * s.length - 1)) & 1) u |= ~uint64_t(0) << (8 * s.length);
  return static_cast<int64_t>(u);
}

void store_integer(const Segment& s, int64_t value, uint8_t* v) {
  uint64_t u = static_cast<uint64_t>(value);
  for (size_t i = 0; i < s.length; ++i) v[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace btrieve
