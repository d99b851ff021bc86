// Key order for every key type and flag, duplicates, null keys,
// autoincrement and the get-key operations, against a running manager.
#include <algorithm>
#include <climits>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

constexpr uint16_t kExt = kExtendedType;

template <typename T>
std::string raw(T v, size_t n = sizeof(T)) {
  // The bytes are taken as the host holds them, so the cases count on a low-byte-first machine,
  // the order in which integer keys are read.
  return std::string(reinterpret_cast<const char*>(&v), n);
}

struct OrderCase {
  const char* name;
  std::vector<Seg> segs;
  std::vector<std::string> ascending;  // key values in the key's order
};

// The values are chosen so that a wrong comparison changes their order. In memory 255 is FF 00 and
// 256 is 00 01, which plain byte order would swap; the lstring "aa" with count 2 comes before "b"
// with count 1, so the count must not be compared first. The zstrings carry different rubbish
// after the NUL. Within a case no two values may be equal under the key, since none of the keys
// allows duplicates, and each must be exactly as wide as the key.
std::vector<OrderCase> order_cases() {
  return {
      {"string", {{1, 4, kExt, kString}}, {"AAAA", "AAAB", "BAAA", "aaaa"}},
      {"string case-insensitive", {{1, 4, kExt | kCaseInsensitive, kString}}, {"appl", "BANA", "cher", "Date"}},
      {"integer 1", {{1, 1, kExt, kInteger}}, {raw<int8_t>(-128), raw<int8_t>(-1), raw<int8_t>(0), raw<int8_t>(1), raw<int8_t>(127)}},
      {"integer 2", {{1, 2, kExt, kInteger}},
       {raw<int16_t>(-32768), raw<int16_t>(-256), raw<int16_t>(-1), raw<int16_t>(0), raw<int16_t>(255), raw<int16_t>(256), raw<int16_t>(32767)}},
      {"integer 4", {{1, 4, kExt, kInteger}},
       {raw<int32_t>(INT_MIN), raw<int32_t>(-65536), raw<int32_t>(-1), raw<int32_t>(0), raw<int32_t>(65536), raw<int32_t>(INT_MAX)}},
      {"integer 8", {{1, 8, kExt, kInteger}},
       {raw<int64_t>(-(int64_t(1) << 40)), raw<int64_t>(-1), raw<int64_t>(0), raw<int64_t>(1), raw<int64_t>(int64_t(1) << 40)}},
      {"unsigned binary 2", {{1, 2, kExt, kUnsignedBinary}},
       {raw<uint16_t>(0), raw<uint16_t>(1), raw<uint16_t>(255), raw<uint16_t>(256), raw<uint16_t>(65535)}},
      {"unsigned binary 4", {{1, 4, kExt, kUnsignedBinary}},
       {raw<uint32_t>(0), raw<uint32_t>(255), raw<uint32_t>(65536), raw<uint32_t>(0xFFFFFFFF)}},
      {"binary flag", {{1, 2, kBinary, 0}}, {raw<uint16_t>(1), raw<uint16_t>(256), raw<uint16_t>(257)}},
      {"zstring", {{1, 6, kExt, kZstring}},
       {std::string("\0zzzzz", 6), std::string("a\0zzzz", 6), std::string("aa\0\0\0\0", 6), std::string("ab\0aaa", 6)}},
      {"zstring case-insensitive", {{1, 6, kExt | kCaseInsensitive, kZstring}},
       {std::string("apple\0", 6), "Banana", std::string("cherr\0", 6)}},
      {"lstring", {{1, 5, kExt, kLstring}},
       {std::string("\0zzzz", 5), std::string("\2aazz", 5), std::string("\1bzzz", 5), std::string("\2bazz", 5)}},
      {"descending integer", {{1, 2, kExt | kDescending, kInteger}},
       {raw<int16_t>(300), raw<int16_t>(1), raw<int16_t>(0), raw<int16_t>(-5)}},
      {"descending string", {{1, 3, kExt | kDescending, kString}}, {"ccc", "bbb", "abc", "aaa"}},
      {"other type as unsigned bytes", {{1, 4, kExt, 2}},
       {std::string("\0\0\0\1", 4), std::string("\0\0\1\0", 4), std::string("\1\0\0\0", 4), std::string("\xff\0\0\0", 4)}},
      {"segmented string + integer", {{1, 2, kExt | kSegmented, kString}, {3, 2, kExt, kInteger}},
       {"aa" + raw<int16_t>(-1), "aa" + raw<int16_t>(5), "ab" + raw<int16_t>(-100), std::string("b\0", 2) + raw<int16_t>(0)}},
      {"segmented, second descending", {{1, 2, kExt | kSegmented, kString}, {3, 2, kExt | kDescending, kInteger}},
       {"aa" + raw<int16_t>(5), "aa" + raw<int16_t>(-1), "ab" + raw<int16_t>(0)}},
  };
}

class KeyOrder : public ::testing::TestWithParam<OrderCase> {};

// Get first/next and get last/previous walk the key in its order both ways.
TEST_P(KeyOrder, StepsInOrder) {
  const OrderCase& c = GetParam();
  Program p;
  // Case names hold blanks and signs; the hash turns each into a plain file name of its own.
  std::string name = "order-" + std::to_string(std::hash<std::string>()(c.name)) + ".dat";
  ASSERT_EQ(p.create(name, spec(32, 0, 1, c.segs)), 0) << c.name;
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open(name, pos), 0);
  // Inserted out of order: odd places first, then the even ones backwards.
  std::vector<size_t> order;
  // With four values the order is 1, 3, 2, 0, so neither insertion order nor its reverse can pass
  // for key order.
  for (size_t i = 1; i < c.ascending.size(); i += 2) order.push_back(i);
  for (size_t i = c.ascending.size(); i-- > 0;)
    if (i % 2 == 0) order.push_back(i);
  // The value fills the key's bytes from position 1 on, and the index after it falls outside the
  // key.
  for (size_t i : order) ASSERT_EQ(p.insert(pos, record(32, c.ascending[i] + "#" + std::to_string(i))), 0) << c.name << " " << i;

  size_t klen = c.ascending[0].size();
  std::vector<std::string> got;
  Result r = p.call(kGetFirst, bytes(32), bytes(klen), 0, pos);
  while (r.status == 0) {
    got.push_back(r.key);
    // The key handed back is the record's own bytes, not the form used for comparing: "Banana"
    // keeps its small letters under a case-insensitive key, and a zstring keeps what follows its
    // NUL.
    EXPECT_EQ(r.data.substr(0, klen), r.key) << c.name;
    r = p.call(kGetNext, bytes(32), bytes(klen), 0, pos);
  }
  // The loop stops at any status but 0, so this tells the real end of the key from an error on the
  // way.
  EXPECT_EQ(r.status, kEndOfFile) << c.name;
  EXPECT_EQ(got, c.ascending) << c.name;

  std::vector<std::string> back;
  r = p.call(kGetLast, bytes(32), bytes(klen), 0, pos);
  while (r.status == 0) {
    back.push_back(r.key);
    r = p.call(kGetPrevious, bytes(32), bytes(klen), 0, pos);
  }
  // Collected from the last to the first, so it is turned round to compare with the same list.
  std::reverse(back.begin(), back.end());
  EXPECT_EQ(back, c.ascending) << c.name;

  // Every value is found by get equal; greater and less step one place.
  for (size_t i = 0; i < c.ascending.size(); ++i) {
    EXPECT_EQ(p.call(kGetEqual, bytes(32), c.ascending[i], 0, pos).status, 0) << c.name << " " << i;
    // Greater and less search from the value in the key buffer, not from the place the call before
    // has reached. Both are tried with the first and last values too, where one of them has
    // nowhere to go and must report the end of the file.
    Result g = p.call(kGetGreater, bytes(32), c.ascending[i], 0, pos);
    if (i + 1 < c.ascending.size()) EXPECT_EQ(g.key, c.ascending[i + 1]) << c.name << " " << i;
    else EXPECT_EQ(g.status, kEndOfFile) << c.name;
    Result l = p.call(kGetLess, bytes(32), c.ascending[i], 0, pos);
    if (i > 0) EXPECT_EQ(l.key, c.ascending[i - 1]) << c.name << " " << i;
    else EXPECT_EQ(l.status, kEndOfFile) << c.name;
  }
  EXPECT_EQ(p.close(pos), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, KeyOrder, ::testing::ValuesIn(order_cases()),
                         [](const auto& info) {
                           // The case's name, each run of other characters one "_".
                           std::string n;
                           // Googletest wants test names of letters, digits and underscores, and
                           // different ones within a suite. "segmented string + integer" becomes
                           // segmented_string_integer; a new case needs a name that still differs
                           // after this.
                           for (char ch : std::string(info.param.name)) {
                             if (isalnum(static_cast<unsigned char>(ch))) n += ch;
                             else if (!n.empty() && n.back() != '_') n += '_';
                           }
                           return n;
                         });

// Each test gets its own Program and position block. make leaves the block open on the file just
// created, and the calls that follow work through it.
class Keys : public ::testing::Test {
 protected:
  void make(const std::string& name, const std::string& s) {
    ASSERT_EQ(p.create(name, s), 0);
    ASSERT_EQ(p.open(name, pos), 0);
  }
  Program p;
  uint8_t pos[128] = {};
};

TEST_F(Keys, ZstringComparesUpToTheFirstNul) {
  // The key is unique, so the second insert, which differs only after the NUL, must be refused as
  // a duplicate. The search further down has other bytes there again and must still find the
  // record.
  make("zstr.dat", spec(16, 0, 1, {{1, 6, kExt, kZstring}}));
  ASSERT_EQ(p.insert(pos, record(16, std::string("ab\0\0\0\0", 6))), 0);
  EXPECT_EQ(p.insert(pos, record(16, std::string("ab\0xyz", 6))), kDuplicateKey);
  Result r = p.call(kGetEqual, bytes(16), std::string("ab\0JNK", 6), 0, pos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data.substr(0, 3), std::string("ab\0", 3));
}

TEST_F(Keys, DuplicatesComeInInsertionOrder) {
  make("dups.dat", spec(16, 0, 1, {{1, 1, kExt | kDuplicates, kString}}));
  // The key is the letter alone. The digit lies outside it and records the order of insertion,
  // which the key itself cannot show.
  for (const char* r : {"b1", "a1", "b2", "a2", "b3"}) ASSERT_EQ(p.insert(pos, record(16, r)), 0);
  std::vector<std::string> got;
  for (Result r = p.call(kGetFirst, bytes(16), bytes(1), 0, pos); r.status == 0;
       r = p.call(kGetNext, bytes(16), bytes(1), 0, pos))
    got.push_back(r.data.substr(0, 2));
  EXPECT_EQ(got, (std::vector<std::string>{"a1", "a2", "b1", "b2", "b3"}));
  std::vector<std::string> back;
  for (Result r = p.call(kGetLast, bytes(16), bytes(1), 0, pos); r.status == 0;
       r = p.call(kGetPrevious, bytes(16), bytes(1), 0, pos))
    back.push_back(r.data.substr(0, 2));
  // Going backwards is the exact reverse, also among equal keys: the last b inserted comes first.
  EXPECT_EQ(back, (std::vector<std::string>{"b3", "b2", "b1", "a2", "a1"}));
  // Of several equal keys, get equal gives the one inserted first, from which get next can reach
  // the others.
  EXPECT_EQ(p.call(kGetEqual, bytes(16), "b", 0, pos).data.substr(0, 2), "b1");
}

TEST_F(Keys, NullKeyValuesStayOutOfTheKeyButNotOutOfTheFile) {
  // Key 0 unique with null value blank: blank records are not indexed, so
  // several may exist; key 1 sees them all.
  make("null.dat", spec(16, 0, 2, {{1, 4, kExt | kNullKey, kString, ' '}, {5, 2, kExt, kInteger}}));
  // This blank record and the third one would collide in the unique key 0 if blanks were indexed;
  // both inserts must succeed.
  ASSERT_EQ(p.insert(pos, record(16, "    " + le16(1))), 0);
  ASSERT_EQ(p.insert(pos, record(16, "bbbb" + le16(2))), 0);
  ASSERT_EQ(p.insert(pos, record(16, "    " + le16(3))), 0);
  ASSERT_EQ(p.insert(pos, record(16, "aaaa" + le16(4))), 0);
  std::vector<std::string> got;
  for (Result r = p.call(kGetFirst, bytes(16), bytes(4), 0, pos); r.status == 0;
       r = p.call(kGetNext, bytes(16), bytes(4), 0, pos))
    got.push_back(r.key);
  EXPECT_EQ(got, (std::vector<std::string>{"aaaa", "bbbb"}));
  // The same walk over key 1, which has no null value, must meet all four records.
  int n = 0;
  for (Result r = p.call(kGetFirst, bytes(16), bytes(2), 1, pos); r.status == 0;
       r = p.call(kGetNext, bytes(16), bytes(2), 1, pos))
    ++n;
  EXPECT_EQ(n, 4);
  Result s = p.call(kStat, bytes(64), bytes(64), 0, pos);
  ASSERT_EQ(s.status, 0);
  uint32_t unique0;
  // The file's own part of the answer takes 16 bytes and the first key's part follows it, with its
  // count at offset 6. The count covers the indexed values only, so it is 2 although the file
  // holds 4 records.
  std::memcpy(&unique0, s.data.data() + 16 + 6, 4);
  EXPECT_EQ(unique0, 2u);
}

TEST_F(Keys, AutoincrementAssignsTheNextValueForZero) {
  make("auto.dat", spec(16, 0, 1, {{1, 4, kExt, kAutoIncrement}}));
  // The value assigned comes back in both buffers, the record's and the key's, so the caller
  // learns it without reading the record again.
  Result r = p.call(kInsert, record(16, le32(0) + "first"), bytes(4), 0, pos);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.data.substr(0, 4), le32(1));
  EXPECT_EQ(r.key, le32(1));
  // A value other than zero is stored as given. The next zero then gets 11, one above the highest
  // value in the key, and not 3 for the third record.
  ASSERT_EQ(p.insert(pos, record(16, le32(10) + "ten")), 0);
  r = p.call(kInsert, record(16, le32(0) + "next"), bytes(4), 0, pos);
  EXPECT_EQ(r.data.substr(0, 4), le32(11));
  EXPECT_EQ(p.insert(pos, record(16, le32(10) + "again")), kDuplicateKey);
  // An autoincrement key of a length it cannot have, or allowing duplicates, is refused.
  EXPECT_EQ(p.create("auto3.dat", spec(16, 0, 1, {{1, 3, kExt, kAutoIncrement}})), kInvalidKeyLength);
  // The length of 4 is a valid one here, so it is the duplicates flag alone that brings this
  // status.
  EXPECT_EQ(p.create("autod.dat", spec(16, 0, 1, {{1, 4, kExt | kDuplicates, kAutoIncrement}})), kInvalidKeyLength);
}

TEST_F(Keys, GetKeyOperationsFillOnlyTheKeyBuffer) {
  make("getkey.dat", spec(8, 0, 1, {{1, 2, kExt, kString}}));
  for (const char* k : {"bb", "dd", "aa", "cc"}) ASSERT_EQ(p.insert(pos, record(8, k)), 0);
  // When an operation fails, the key buffer must keep what the caller put in: "zz" and the last
  // "dd" come back unchanged. First and last pay no attention to it, hence the "xx". The values
  // "bc" and "cb" are not in the file and show that the or-equal forms go on to the neighbour,
  // "cc" above and "bb" below.
  struct Case {
    int op;
    std::string key_in, key_out;
    int status;
  } cases[] = {
      {kGetEqual + kGetKeyBias, "cc", "cc", 0},          {kGetEqual + kGetKeyBias, "zz", "zz", kKeyNotFound},
      {kGetGreater + kGetKeyBias, "bb", "cc", 0},        {kGetGreaterOrEqual + kGetKeyBias, "bb", "bb", 0},
      {kGetGreaterOrEqual + kGetKeyBias, "bc", "cc", 0}, {kGetLess + kGetKeyBias, "bb", "aa", 0},
      {kGetLessOrEqual + kGetKeyBias, "cb", "bb", 0},    {kGetFirst + kGetKeyBias, "xx", "aa", 0},
      {kGetLast + kGetKeyBias, "xx", "dd", 0},           {kGetGreater + kGetKeyBias, "dd", "dd", kEndOfFile},
  };
  for (const Case& c : cases) {
    // The data buffer is filled with a letter no record holds, so that any write into it shows.
    Result r = p.call(c.op, bytes(8, 'Z'), c.key_in, 0, pos);
    EXPECT_EQ(r.status, c.status) << c.op << " " << c.key_in;
    EXPECT_EQ(r.key, c.key_out) << c.op << " " << c.key_in;
    EXPECT_EQ(r.data, bytes(8, 'Z')) << "data buffer written by " << c.op;
  }
  // After a get-key the place is known: next and previous go on from it, but
  // there is no current record to update or delete.
  ASSERT_EQ(p.call(kGetEqual + kGetKeyBias, bytes(8), "bb", 0, pos).status, 0);
  // Next and previous go by the place reached and not by the buffer's "xx": from "bb" to "cc",
  // then back to "bb".
  EXPECT_EQ(p.call(kGetNext + kGetKeyBias, bytes(8), "xx", 0, pos).key, "cc");
  EXPECT_EQ(p.call(kGetPrevious + kGetKeyBias, bytes(8), "xx", 0, pos).key, "bb");
  EXPECT_EQ(p.call(kUpdate, record(8, "bb!"), "bb", 0, pos).status, kInvalidPositioning);
  EXPECT_EQ(p.call_null_data(kDelete, "bb", 0, pos).status, kInvalidPositioning);
  // The refused update and delete have not moved the place, so this goes from "bb" to "cc". As it
  // reads the record itself, there is now a current record and the update after it succeeds.
  Result r = p.call(kGetNext, bytes(8), "xx", 0, pos);
  EXPECT_EQ(r.data.substr(0, 2), "cc");
  EXPECT_EQ(p.call(kUpdate, record(8, "cc!"), "cc", 0, pos).status, 0);
}

TEST_F(Keys, GetKeyNextAndPreviousSkipDuplicatesOfTheValue) {
  make("getkeydup.dat", spec(8, 0, 1, {{1, 4, kExt | kDuplicates, kString}}));
  // Five records but three different values, so a walk that stopped at every record would collect
  // five keys.
  for (const char* k : {"bbbb", "aaaa", "cccc", "aaaa", "bbbb"}) ASSERT_EQ(p.insert(pos, record(8, k)), 0);
  std::vector<std::string> forward, back;
  for (Result r = p.call(kGetFirst + kGetKeyBias, bytes(8), bytes(4), 0, pos); r.status == 0;
       r = p.call(kGetNext + kGetKeyBias, bytes(8), bytes(4), 0, pos))
    forward.push_back(r.key);
  EXPECT_EQ(forward, (std::vector<std::string>{"aaaa", "bbbb", "cccc"}));
  // Backwards the duplicates must be skipped too, which means passing all the records of a value,
  // whichever of them the place is on.
  for (Result r = p.call(kGetLast + kGetKeyBias, bytes(8), bytes(4), 0, pos); r.status == 0;
       r = p.call(kGetPrevious + kGetKeyBias, bytes(8), bytes(4), 0, pos))
    back.push_back(r.key);
  EXPECT_EQ(back, (std::vector<std::string>{"cccc", "bbbb", "aaaa"}));
  // From a record read with its data, get-key-next also leaves its value.
  ASSERT_EQ(p.call(kGetEqual, bytes(8), "aaaa", 0, pos).status, 0);
  // The place is on the first of two "aaaa" records; stepping by one record would give "aaaa"
  // again.
  EXPECT_EQ(p.call(kGetNext + kGetKeyBias, bytes(8), bytes(4), 0, pos).key, "bbbb");
  // A data get goes on through the duplicates as before.
  ASSERT_EQ(p.call(kGetEqual, bytes(8), "bbbb", 0, pos).status, 0);
  // The plain get next moves by record, so it gives the second "bbbb", where the get-key form
  // would have gone on to "cccc".
  EXPECT_EQ(p.call(kGetNext, bytes(8), bytes(4), 0, pos).key, "bbbb");
}

}  // namespace
