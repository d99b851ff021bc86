// The bytes a key encoding stores: files hold these in their key columns,
// so an encoding that changes them (even one that keeps the order) leaves
// every existing file's keys out of order with new ones.
#include <gtest/gtest.h>

#include "btrieve/engine.h"

namespace {

using namespace btrieve;

// value holds the bytes as they stand in the record and stored the bytes the key must hold; both
// are as long as length says.
struct StoredCase {
  const char* name;
  uint8_t type;
  uint16_t length;
  uint16_t flags;
  std::string value;
  std::string stored;
};

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST(KeyEncoding, StoredBytesOfEveryTypeStayAsFilesHoldThem) {
  // Stored keys are meant to compare byte by byte. The integer 01 80 is 0x8001: turned high byte
  // first and with the sign bit flipped it is 00 01, so negatives sort before positives.
  // Descending inverts every byte at the end. A zstring is zeroed after its first NUL. An lstring
  // moves its count behind the text, and a count of 9 in a 3-byte field is cut to 2.
  const std::vector<StoredCase> cases = {
      {"string", kString, 4, 0, "aB c", "aB c"},
      {"string case-insensitive", kString, 4, kCaseInsensitive, "aB{z", "AB{Z"},
      {"string descending", kString, 2, kDescending, "AB", bytes({0xBE, 0xBD})},
      {"integer", kInteger, 2, 0, bytes({0x01, 0x80}), bytes({0x00, 0x01})},
      {"integer descending", kInteger, 2, kDescending, bytes({0xFF, 0x7F}), bytes({0x00, 0x00})},
      {"autoincrement", kAutoIncrement, 4, 0, bytes({1, 2, 3, 4}), bytes({0x84, 3, 2, 1})},
      {"unsigned binary", kUnsignedBinary, 3, 0, bytes({1, 2, 3}), bytes({3, 2, 1})},
      {"zstring padded", kZstring, 6, 0, std::string("ab\0xy\0", 6), std::string("ab\0\0\0\0", 6)},
      {"zstring full", kZstring, 3, 0, "abc", "abc"},
      {"zstring case-insensitive", kZstring, 4, kCaseInsensitive, std::string("aZ\0q", 4),
       std::string("AZ\0\0", 4)},
      {"zstring descending", kZstring, 3, kDescending, std::string("a\0b", 3), bytes({0x9E, 0xFF, 0xFF})},
      {"lstring", kLstring, 5, 0, std::string("\x02xyzw", 5), std::string("xy\0\0\x02", 5)},
      {"lstring count too long", kLstring, 3, kCaseInsensitive, bytes({9, 0x61, 0x62}), bytes({0x41, 0x42, 2})},
      {"other type as bytes", 2, 2, kCaseInsensitive, "ab", "ab"},
  };
  for (const StoredCase& c : cases) {
    Key key;
    Segment s;
    // Positions count from 1. The "#" put before the value below makes an encoder that ignores the
    // position fail.
    s.position = 2;
    s.length = c.length;
    s.flags = c.flags;
    s.type = c.type;
    key.segments = {s};
    key.length = c.length;
    std::string record = "#" + c.value;
    // Old contents must be replaced, not added to; the second encoding likewise starts with the
    // first result still in out.
    std::string out = "left over";
    ASSERT_TRUE(encode_record_key(key, reinterpret_cast<const uint8_t*>(record.data()), out)) << c.name;
    EXPECT_EQ(out, c.stored) << c.name;
    // A key buffer holds the value from its first byte, without the segment's position. Both ways
    // must agree, or a search would miss the stored key.
    encode_buffer_key(key, reinterpret_cast<const uint8_t*>(c.value.data()), out);
    EXPECT_EQ(out, c.stored) << c.name << " (from a key buffer)";
  }
}

TEST(KeyEncoding, SegmentsOfOneKeyFollowEachOtherAtFixedWidth) {
  Key key;
  Segment a, b;
  // The zstring keeps its full four bytes, so the second segment begins at offset 4. Only that one
  // is descending: 01 02 becomes 02 01 and then FD FE.
  a.position = 1, a.length = 4, a.type = kZstring;
  b.position = 5, b.length = 2, b.type = kUnsignedBinary, b.flags = kDescending;
  key.segments = {a, b};
  key.length = 6;
  std::string record = std::string("x\0\0\0", 4) + bytes({0x01, 0x02});
  std::string out;
  ASSERT_TRUE(encode_record_key(key, reinterpret_cast<const uint8_t*>(record.data()), out));
  EXPECT_EQ(out, std::string("x\0\0\0", 4) + bytes({0xFD, 0xFE}));
}

}  // namespace
