// File and key specifications: parse_spec checks a create buffer (the 16-byte
// file specification followed by one 16-byte specification per key segment)
// and turns it into a FileSpec; stat_bytes gives it back in the same layout
// with the record count and each key's number of unique values filled in.
//
// File specification: 0 record length, 2 page size, 4 number of keys,
// 6 record count (stat), 10 file flags, 12..15 not used here.
// Segment specification: 0 position (1-based), 2 length, 4 flags,
// 6 unique values (stat), 10 extended type, 11 null value, 12..15 not used here.
#include <cstring>

#include "btrieve/engine.h"

namespace btrieve {

namespace {
constexpr int kMaxSegments = 119;

bool length_fits_type(const Segment& s) {
  switch (s.type) {
    case kInteger: return s.length == 1 || s.length == 2 || s.length == 4 || s.length == 8;
    case kAutoIncrement: return s.length == 2 || s.length == 4 || s.length == 8;
    case kLstring: return s.length >= 2;
    default: return true;
  }
}
}  // namespace

int parse_spec(const uint8_t* data, size_t length, FileSpec& spec) {
  if (!data || length < kSpecSize) return kDataBufferLength;
  spec = FileSpec{};
  spec.record_length = get16(data);
  spec.page_size = get16(data + 2);
  uint16_t keys = get16(data + 4);
  spec.flags = get16(data + 10);
  if (spec.page_size < 512 || spec.page_size > 4096 || spec.page_size % 512) return kPageSize;
  if (spec.record_length < 4 || spec.record_length > 4088) return kInvalidRecordLength;
  if (keys > kMaxSegments) return kNumberOfKeys;
  size_t offset = kSpecSize;
  int segments = 0;
  for (int k = 0; k < keys; ++k) {
    Key key;
    bool more = true;
    while (more) {
      if (++segments > kMaxSegments) return kNumberOfKeys;
      if (offset + kSpecSize > length) return kDataBufferLength;
      const uint8_t* p = data + offset;
      Segment s;
      s.position = get16(p);
      s.length = get16(p + 2);
      s.flags = get16(p + 4);
      s.type = (s.flags & kExtendedType) ? p[10] : uint8_t((s.flags & kBinary) ? kUnsignedBinary : kString);
      s.null_value = p[11];
      offset += kSpecSize;
      if (s.length == 0) return kInvalidKeyLength;
      if (s.position < 1 || s.position + s.length - 1 > spec.record_length) return kInvalidKeyPosition;
      if (!length_fits_type(s)) return kInvalidKeyLength;
      if (key.segments.empty()) {
        key.duplicates = s.flags & kDuplicates;
        key.modifiable = s.flags & kModifiable;
        key.null_key = s.flags & kNullKey;
      }
      if (s.type == kAutoIncrement) key.autoincrement = true;
      key.length = static_cast<uint16_t>(key.length + s.length);
      if (key.length > kMaxKeyBuffer) return kInvalidKeyLength;
      more = s.flags & kSegmented;
      key.segments.push_back(s);
    }
    // An autoincrement value is assigned by the manager: one segment, unique.
    if (key.autoincrement && (key.segments.size() != 1 || key.duplicates)) return kInvalidKeyLength;
    spec.keys.push_back(std::move(key));
  }
  spec.raw.assign(reinterpret_cast<const char*>(data), offset);
  return kOk;
}

std::string stat_bytes(const FileSpec& spec, uint32_t records, const std::vector<uint32_t>& unique) {
  std::string out = spec.raw;
  std::memcpy(out.data() + 6, &records, 4);
  size_t offset = kSpecSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    uint32_t n = k < unique.size() ? unique[k] : 0;
    for (size_t s = 0; s < spec.keys[k].segments.size(); ++s, offset += kSpecSize)
      std::memcpy(out.data() + offset + 6, &n, 4);
  }
  return out;
}

}  // namespace btrieve
