// Operations and their statuses, variable-length records, stat, physical
// order, transactions and file names, against a running manager.
#include <sys/stat.h>

#include <fstream>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// Sends operations through a Program to the manager and compares the status, data, length and key
// that come back with fixed expectations. A test takes a directory of its own from fresh_dir,
// creates a file from a spec() buffer and opens it into a 128-byte position block. That block
// carries the place in the file from one call to the next, so the order of the calls is part of
// what is tested. Where committed state or damage matters, the tests go around the manager and
// read or change the store itself with count_rows and store_sql.
constexpr uint16_t kExt = kExtendedType;

// Record of 20 bytes: key 0 = 4-byte string at 1 (unique, not modifiable),
// key 1 = 2-byte integer at 5 (duplicates, modifiable).
std::string ops_spec() {
  // The arguments are record length, file flags, number of keys, then the segments as position,
  // length, flags and type. Positions count from 1: key 0 takes bytes 1 to 4, so key 1 starts at
  // 5.
  return spec(20, 0, 2, {{1, 4, kExt, kString}, {5, 2, kExt | kDuplicates | kModifiable, kInteger}});
}
// k0 must be exactly four characters long, or the integer after it no longer falls on position 5,
// where key 1 reads it.
std::string rec(const std::string& k0, int k1) { return record(20, k0 + le16(k1) + "rest"); }

// One row of the status table. Rows share the blocks and the file, so a row can depend on what
// earlier rows left behind.
struct Step {
  const char* what;
  int op;
  // Left empty, the operation is sent through call_null_data instead of with a data buffer.
  std::string data;
  std::string key;
  // Open and create take their mode here: -1 on create refuses to replace an existing file, -2 on
  // open is read-only and -4 exclusive.
  int key_number;
  int block;  // 0 main, 1 second, 2 zeros, 3 garbage
  int status;
};

// Runs the rows in order against one file. Moving or removing a row can change the status of later
// ones, since opens, inserts and the current record carry over.
TEST(Operations, StatusTable) {
  std::string dir = fresh_dir("ops");
  Program p(dir);
  ASSERT_EQ(p.create("OPS.DAT", ops_spec()), 0);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the row that tries to open it.
  std::ofstream(dir + "/plain.txt") << "not a record manager file\n";
  // Differs from a usable specification in the page size, the last argument, so that the refusal
  // can be put down to it.
  std::string bad_page = spec(20, 0, 1, {{1, 4, kExt, kString}}, 100);
  // Some rows set up others. The two inserts share the value 1 in key 1, which allows duplicates,
  // while a second "aaaa" breaks the unique key 0. The successful get equal leaves "aaaa" current
  // on key 0: that is why get next on key 1 is refused, and it is the record the two updates work
  // on. Operation 612 is get first (12) with a bias of 600, which is not accepted.
  const std::vector<Step> steps = {
      {"open a missing file", kOpen, "", zname("nothere.dat"), 0, 0, kFileNotFound},
      {"open without a name", kOpen, "", zname(""), 0, 0, kInvalidFileName},
      // A shared database holds only its own files: a stray one is not among them.
      {"open a file that is not ours", kOpen, "", zname("plain.txt"), 0, 0, postgres() ? kFileNotFound : kNotOurFile},
      {"open in an unknown mode", kOpen, "", zname("ops.dat"), 5, 0, kIncompatibleMode},
      {"create with page size 100", kCreate, bad_page, zname("x.dat"), 0, 0, kPageSize},
      {"create with record length 2", kCreate, spec(2, 0, 0, {}), zname("x.dat"), 0, 0, kInvalidRecordLength},
      {"create with a key beyond the record", kCreate, spec(20, 0, 1, {{18, 4, kExt, kString}}), zname("x.dat"), 0, 0, kInvalidKeyPosition},
      {"create with key position 0", kCreate, spec(20, 0, 1, {{0, 4, kExt, kString}}), zname("x.dat"), 0, 0, kInvalidKeyPosition},
      {"create with key length 0", kCreate, spec(20, 0, 1, {{1, 0, kExt, kString}}), zname("x.dat"), 0, 0, kInvalidKeyLength},
      {"create with a 3-byte integer", kCreate, spec(20, 0, 1, {{1, 3, kExt, kInteger}}), zname("x.dat"), 0, 0, kInvalidKeyLength},
      {"create with 200 keys", kCreate, spec(20, 0, 200, {}), zname("x.dat"), 0, 0, kNumberOfKeys},
      {"create with fewer segments than keys", kCreate, spec(20, 0, 2, {{1, 4, kExt, kString}}), zname("x.dat"), 0, 0, kDataBufferLength},
      {"create over an existing file, mode -1", kCreate, ops_spec(), zname("ops.dat"), -1, 0, kFileExists},
      {"create in a missing directory", kCreate, ops_spec(), zname("nodir/x.dat"), 0, 0, kCreateIoError},
      {"unknown operation 99", 99, "", "", 0, 0, kInvalidOperation},
      {"extend (16) is not offered", 16, "", "", 0, 0, kInvalidOperation},
      {"bias 600", 612, bytes(20), bytes(4), 0, 0, kInvalidOperation},
      {"get first before open", kGetFirst, bytes(20), bytes(4), 0, 0, kFileNotOpen},
      {"open", kOpen, "", zname("ops.dat"), 0, 0, 0},
      {"get first with a block of zeros", kGetFirst, bytes(20), bytes(4), 0, 2, kFileNotOpen},
      {"get first with a scribbled block", kGetFirst, bytes(20), bytes(4), 0, 3, kFileNotOpen},
      {"get first, empty file", kGetFirst, bytes(20), bytes(4), 0, 0, kEndOfFile},
      {"step first, empty file", kStepFirst, bytes(20), "", 0, 0, kEndOfFile},
      {"get next without a place", kGetNext, bytes(20), bytes(4), 0, 0, kInvalidPositioning},
      {"update without a current record", kUpdate, rec("aaaa", 1), bytes(4), 0, 0, kInvalidPositioning},
      {"delete without a current record", kDelete, "", bytes(4), 0, 0, kInvalidPositioning},
      {"get position without a current record", kGetPosition, bytes(4), "", 0, 0, kInvalidPositioning},
      {"insert a short record", kInsert, bytes(10), bytes(4), 0, 0, kDataBufferLength},
      {"insert naming key 5", kInsert, rec("aaaa", 1), bytes(4), 5, 0, kInvalidKeyNumber},
      {"insert", kInsert, rec("aaaa", 1), bytes(4), 0, 0, 0},
      {"insert a second", kInsert, rec("bbbb", 1), bytes(4), 0, 0, 0},
      {"insert a repeated unique value", kInsert, rec("aaaa", 3), bytes(4), 0, 0, kDuplicateKey},
      {"get equal on key 5", kGetEqual, bytes(20), bytes(4), 5, 0, kInvalidKeyNumber},
      {"get equal on key -1", kGetEqual, bytes(20), bytes(4), -1, 0, kInvalidKeyNumber},
      {"get equal with a 2-byte key buffer", kGetEqual, bytes(20), "aa", 0, 0, kKeyBufferTooShort},
      {"get equal, value not there", kGetEqual, bytes(20), "zzzz", 0, 0, kKeyNotFound},
      {"get equal", kGetEqual, bytes(20), "aaaa", 0, 0, 0},
      {"get next on another key", kGetNext, bytes(20), bytes(4), 1, 0, kDifferentKeyNumber},
      {"update changing the unmodifiable key", kUpdate, rec("cccc", 1), bytes(4), 0, 0, kModifiableKey},
      {"update changing the modifiable key", kUpdate, rec("aaaa", 7), bytes(4), 0, 0, 0},
      {"get direct to no record", kGetDirect, le32(9999), bytes(4), 0, 0, kInvalidRecordAddress},
      {"get direct with a 2-byte buffer", kGetDirect, "\1\0", bytes(4), 0, 0, kDataBufferLength},
      {"stat into 10 bytes", kStat, bytes(10), bytes(64), 0, 0, kDataBufferLength},
      {"open a second block read-only", kOpen, "", zname("OPS.DAT"), -2, 1, 0},
      {"insert through the read-only block", kInsert, rec("dddd", 1), bytes(4), 0, 1, kAccessDenied},
      {"open the second block again, normal", kOpen, "", zname("ops.dat"), 0, 1, 0},
      {"insert through it", kInsert, rec("dddd", 1), bytes(4), 0, 1, 0},
      {"exclusive open of an open file", kOpen, "", zname("ops.dat"), -4, 2, kFileInUse},
      {"end transaction without one", kEndTransaction, "", "", 0, 0, kNoTransaction},
      {"abort transaction without one", kAbortTransaction, "", "", 0, 0, kNoTransaction},
      {"begin transaction", kBeginTransaction, "", "", 0, 0, 0},
      {"begin transaction again", kBeginTransaction, "", "", 0, 0, kTransactionActive},
      {"end transaction", kEndTransaction, "", "", 0, 0, 0},
      {"unlock without a lock", kUnlock, "", "", 0, 0, kLockError},
      {"version into 3 bytes", kVersion, bytes(3), "", 0, 0, kDataBufferLength},
      {"version", kVersion, bytes(5), "", 0, 0, 0},
      {"close the second block", kClose, "", "", 0, 1, 0},
      {"close it again", kClose, "", "", 0, 1, kFileNotOpen},
      {"reset", kReset, "", "", 0, 0, 0},
      {"get first after reset", kGetFirst, bytes(20), bytes(4), 0, 0, kFileNotOpen},
  };
  uint8_t blocks[4][128] = {};
  // Gives block 3 content that no open wrote, so the manager has to recognise a block that is
  // neither its own nor blank.
  std::memset(blocks[3], 0x5A, 128);
  for (const Step& s : steps) {
    uint8_t* pos = blocks[s.block];
    uint8_t saved[128];
    // Copied before the call because the manager may write to the block it is given.
    std::memcpy(saved, pos, 128);
    Result r = s.data.empty() && s.op != kVersion ? p.call_null_data(s.op, s.key, s.key_number, pos)
                                                   : p.call(s.op, s.data, s.key, s.key_number, pos);
    // A wrong status is reported with the row's label and the table goes on, so one run shows
    // further failures too, though some may just follow from the first.
    EXPECT_EQ(r.status, s.status) << s.what;
    if (s.block >= 2) std::memcpy(pos, saved, 128);  // keep the bad blocks bad
  }
}

// Reads a 300-byte record with a fixed part of 10 bytes into three sizes of buffer: larger than
// the record, between the fixed part and the record, and smaller than the fixed part.
TEST(Operations, VariableLengthRecordsAndShortBuffers) {
  Program p(fresh_dir("var"));
  ASSERT_EQ(p.create("var.dat", spec(10, kVariableLength, 1, {{1, 4, kExt, kString}})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("var.dat", pos), 0);
  // 4 + 296 = 300 bytes, of which 290 lie beyond the fixed part.
  std::string long_rec = "long" + std::string(296, 'x');
  // Exactly as long as the fixed part, the shortest record this file takes.
  ASSERT_EQ(p.insert(pos, record(10, "shor")), 0);
  ASSERT_EQ(p.insert(pos, long_rec), 0);
  EXPECT_EQ(p.insert(pos, "tiny"), kDataBufferLength);  // shorter than the fixed part

  // The '#' filler shows how far the manager wrote: of 400 bytes the first 300 are the record and
  // the last 100 must still be '#'.
  Result r = p.call(kGetEqual, bytes(400, '#'), "long", 0, pos);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.length, 300);
  EXPECT_EQ(r.data.substr(0, 300), long_rec);
  EXPECT_EQ(r.data.substr(300), bytes(100, '#'));

  // A buffer of 64 bytes holds the fixed part but not the whole record. The call reports an error
  // and still delivers the first 64 bytes, so a caller can use the truncated data.
  r = p.call(kGetEqual, bytes(64, '#'), "long", 0, pos);
  EXPECT_EQ(r.status, kDataBufferLength);
  EXPECT_EQ(r.length, 64);
  EXPECT_EQ(r.data, long_rec.substr(0, 64));
  // Shorter than the fixed part: no data at all, for a get and a step alike.
  r = p.call(kStepFirst, bytes(6, '#'), "", 0, pos);
  EXPECT_EQ(r.status, kDataBufferLength);
  EXPECT_EQ(r.data, bytes(6, '#'));
  // The length comes back as 0, which tells this case from the truncated read above, where the
  // status is the same.
  EXPECT_EQ(r.length, 0);
  // 9 bytes is one less than the fixed part, so this checks the very edge of the rule.
  r = p.call(kGetEqual, bytes(9, '#'), "shor", 0, pos);
  EXPECT_EQ(r.status, kDataBufferLength);
  EXPECT_EQ(r.data, bytes(9, '#'));

  // An update works on the current record, so the long one is made current again after the failed
  // reads.
  ASSERT_EQ(p.call(kGetEqual, bytes(300), "long", 0, pos).status, 0);
  // Shrinks the record from 300 bytes to 4 + 16 = 20. The key value stays "long" because this key
  // is not modifiable.
  ASSERT_EQ(p.call(kUpdate, "long" + std::string(16, 'y'), "long", 0, pos).status, 0);
  r = p.call(kGetEqual, bytes(400), "long", 0, pos);
  EXPECT_EQ(r.length, 20);
}

// Checks the stat reply byte for byte against the create buffer, after taking out the counts that
// stat fills in.
TEST(Operations, StatGivesBackTheCreatedSpecification) {
  Program p(fresh_dir("stat"));
  // Three segments make two keys: the segmented flag on the first joins it to the second as key 0,
  // and the third is key 1. With a 16-byte header and 16 bytes for each segment the buffer is 16 +
  // 3 * 16 = 64 bytes long.
  const std::string created =
      spec(40, kVariableLength, 2,
           {{1, 8, kExt | kSegmented | kCaseInsensitive, kZstring}, {9, 4, kExt | kDescending, kUnsignedBinary},
            {13, 2, kExt | kDuplicates | kModifiable | kNullKey, kInteger, 0xFF}},
           2048);
  ASSERT_EQ(p.create("stat.dat", created), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("stat.dat", pos), 0);
  // i % 2 gives 0, 1, 0, so three records hold three different values of key 0 but two of key 1.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(p.insert(pos, record(40, "name" + std::to_string(i) + std::string(4, '\0') + le32(i) + le16(i % 2))), 0);
  // The buffer is larger than the reply, so the returned length has to come from the specification
  // and not from the buffer size.
  Result r = p.call(kStat, bytes(665), bytes(64), 0, pos);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.length, created.size());
  std::string got = r.data.substr(0, r.length);
  uint32_t records, unique0, unique0b, unique1;
  // The record count is at offset 6 of the header. Each segment has a count at offset 6 of its own
  // 16 bytes, hence 22, 38 and 54.
  std::memcpy(&records, got.data() + 6, 4);
  std::memcpy(&unique0, got.data() + 16 + 6, 4);
  std::memcpy(&unique0b, got.data() + 32 + 6, 4);
  std::memcpy(&unique1, got.data() + 48 + 6, 4);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(unique0, 3u);
  // Both segments of key 0 report the count of the whole key, not of their own part of it.
  EXPECT_EQ(unique0b, 3u);
  EXPECT_EQ(unique1, 2u);
  // Apart from the counts, the reply is the create buffer.
  for (size_t off : {size_t(6), size_t(22), size_t(38), size_t(54)}) std::memset(got.data() + off, 0, 4);
  // Compares flags, key types, the null value 0xFF and the page size in one go, so a field that
  // stat loses or changes shows up here.
  EXPECT_EQ(got, created);
}

// The keys go in as zz, mm, aa, qq, an order that differs from key order, so a step that followed
// the key by mistake would be noticed.
TEST(Operations, PhysicalOrderIsInsertionOrder) {
  Program p(fresh_dir("phys"));
  ASSERT_EQ(p.create("phys.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("phys.dat", pos), 0);
  for (const char* k : {"zz", "mm", "aa", "qq"}) ASSERT_EQ(p.insert(pos, record(8, k)), 0);
  // Collects the first two bytes of each record until a call fails. Errors end the walk just as
  // the end of the file does, so a walk broken off early shows up as a shorter string. It also
  // moves the place of pos.
  auto walk = [&](int first, int next) {
    std::string seen;
    for (Result r = p.call(first, bytes(8), "", 0, pos); r.status == 0; r = p.call(next, bytes(8), "", 0, pos))
      seen += r.data.substr(0, 2) + " ";
    return seen;
  };
  EXPECT_EQ(walk(kStepFirst, kStepNext), "zz mm aa qq ");
  EXPECT_EQ(walk(kStepLast, kStepPrevious), "qq aa mm zz ");

  // Get position / get direct round trip, and delete in the middle.
  ASSERT_EQ(p.call(kGetEqual, bytes(8), "mm", 0, pos).status, 0);
  // Returns the four-byte address of the current record, here "mm", which get direct takes below.
  Result where = p.call(kGetPosition, bytes(4), "", 0, pos);
  ASSERT_EQ(where.status, 0);
  // Moves the place to "aa", so that get direct has to find "mm" by its address and cannot just
  // return the current record.
  ASSERT_EQ(p.call(kGetFirst, bytes(8), bytes(2), 0, pos).status, 0);
  // The address goes in at the front of the same buffer the record comes back in. Four more bytes
  // bring it to 8, the record length.
  Result back = p.call(kGetDirect, where.data + bytes(4), bytes(2), 0, pos);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.data.substr(0, 2), "mm");
  EXPECT_EQ(back.key, "mm");
  // By key "qq" follows "mm", while in physical order it would be "aa", so the answer tells the
  // two paths apart.
  EXPECT_EQ(p.call(kGetNext, bytes(8), bytes(2), 0, pos).data.substr(0, 2), "qq");  // key path of get direct
  // The get next above moved on to "qq", so "mm" must be made current again before the delete.
  ASSERT_EQ(p.call(kGetDirect, where.data + bytes(4), bytes(2), 0, pos).status, 0);
  ASSERT_EQ(p.call_null_data(kDelete, bytes(2), 0, pos).status, 0);
  EXPECT_EQ(p.call(kStepNext, bytes(8), "", 0, pos).data.substr(0, 2), "aa");  // goes on after a deleted record
  EXPECT_EQ(walk(kStepFirst, kStepNext), "zz aa qq ");
  // The new record goes to the end and not into the gap that "mm" left, which keeps physical order
  // the same as insertion order.
  ASSERT_EQ(p.insert(pos, record(8, "bb")), 0);
  EXPECT_EQ(walk(kStepFirst, kStepNext), "zz aa qq bb ");
}


// Physical walks of two blocks on one file, interleaved, with another
// program's delete and insert in the middle: each goes on from its own record.
TEST(Operations, InterleavedWalksGoOnFromTheirOwnRecords) {
  // Blocks a and b belong to program p and other belongs to q, so the walks meet a change made by
  // a different program.
  std::string dir = fresh_dir("walks");
  Program p(dir), q(dir);
  ASSERT_EQ(p.create("walks.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t a[128] = {}, b[128] = {}, other[128] = {};
  ASSERT_EQ(p.open("walks.dat", a), 0);
  ASSERT_EQ(p.open("walks.dat", b), 0);
  ASSERT_EQ(q.open("walks.dat", other), 0);
  for (const char* k : {"r0", "r1", "r2", "r3", "r4", "r5"}) ASSERT_EQ(p.insert(a, record(8, k)), 0);
  // Turns a step into text, either the first two bytes of the record or "status" with its number,
  // so that records and errors fit in one column of the table.
  auto step = [&](Program& who, int op, uint8_t* pos) {
    Result r = who.call(op, bytes(8), "", 0, pos);
    return r.status == 0 ? r.data.substr(0, 2) : "status " + std::to_string(r.status);
  };
  struct Step {
    char block;  // 'a', 'b'; 'd' deletes r3 and inserts r6 through the other program
    int op;
    const char* expected;
  };
  // When r3 is deleted, a stands on r2 and b on r1. So a goes straight to r4, while b still sees
  // r2 before it skips to r4. The added r6 comes last for a, and then status 9 ends its walk.
  // Block b turns round at r5 and back at r4.
  const Step steps[] = {{'a', kStepFirst, "r0"}, {'b', kStepFirst, "r0"}, {'a', kStepNext, "r1"},
                        {'a', kStepNext, "r2"},  {'b', kStepNext, "r1"},  {'d', 0, ""},
                        {'a', kStepNext, "r4"},  {'b', kStepNext, "r2"},  {'b', kStepNext, "r4"},
                        {'a', kStepNext, "r5"},  {'a', kStepNext, "r6"},  {'a', kStepNext, "status 9"},
                        {'b', kStepNext, "r5"},  {'b', kStepPrevious, "r4"}, {'b', kStepNext, "r5"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    if (s.block == 'd') {
      // The delete takes the current record, so q first has to find r3 through its own block.
      ASSERT_EQ(q.call(kGetEqual, bytes(8), "r3", 0, other).status, 0);
      ASSERT_EQ(q.call_null_data(kDelete, bytes(2), 0, other).status, 0);
      ASSERT_EQ(q.insert(other, record(8, "r6")), 0);
      continue;
    }
    EXPECT_EQ(step(p, s.op, s.block == 'a' ? a : b), s.expected) << "step " << i << " of block " << s.block;
  }
}

TEST(Operations, AFileWithoutKeysIsSteppedThrough) {
  Program p(fresh_dir("nokeys"));
  ASSERT_EQ(p.create("nokeys.dat", spec(6, 0, 0, {})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("nokeys.dat", pos), 0);
  ASSERT_EQ(p.insert(pos, "first!"), 0);  // key number 0 names no key here, and is no error
  ASSERT_EQ(p.insert(pos, "second"), 0);
  EXPECT_EQ(p.call(kStepFirst, bytes(6), "", 0, pos).data, "first!");
  EXPECT_EQ(p.call(kStepNext, bytes(6), "", 0, pos).data, "second");
  // With no keys there is no path for a get by key, so even key number 0 is refused here, although
  // insert accepted it.
  EXPECT_EQ(p.call(kGetFirst, bytes(6), bytes(1), 0, pos).status, kInvalidKeyNumber);
  Result s = p.call(kStat, bytes(665), bytes(64), 0, pos);
  EXPECT_EQ(s.status, 0);
  // Just the 16-byte header, since there are no segments to describe.
  EXPECT_EQ(s.length, 16);
}

// Changes the store directly and expects the manager to report the damage by a status instead of
// handing out a short record.
TEST(Operations, DamagedRecordsAreAnIoError) {
  std::string dir = fresh_dir("damaged");
  Program p(dir);
  ASSERT_EQ(p.create("dmg.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("dmg.dat", pos), 0);
  ASSERT_EQ(p.insert(pos, record(8, "aa")), 0);
  ASSERT_EQ(p.insert(pos, record(8, "bb")), 0);
  // Closed before the store is changed and opened again after, so the change is made while no
  // block has the file open.
  ASSERT_EQ(p.close(pos), 0);
  // Written behind the manager's back: a record shorter than the record length.
  ASSERT_TRUE(store_sql(dir + "/dmg.dat", "UPDATE rm_record SET data = x'6262' WHERE pos = 2",
                        "UPDATE rm_record SET data = '\\x6262'::bytea WHERE pos = 2"));
  // The second record is now the two bytes "bb" instead of 8. The file still opens, as its
  // description is untouched.
  ASSERT_EQ(p.open("dmg.dat", pos), 0);
  // The undamaged record must still be readable; the error belongs to the bad record and not to
  // the file.
  EXPECT_EQ(p.call(kGetFirst, bytes(8), bytes(2), 0, pos).status, 0);
  EXPECT_EQ(p.call(kGetNext, bytes(8), bytes(2), 0, pos).status, kIoError);
  // Reaches the same record by physical order, so the length is checked on that path as well as on
  // the key path.
  EXPECT_EQ(p.call(kStepLast, bytes(8), "", 0, pos).status, kIoError);
  ASSERT_EQ(p.close(pos), 0);
  // The first statement is for SQLite and the second for PostgreSQL. One removes the file's
  // description and the other replaces it with a single byte, and open must refuse both.
  ASSERT_TRUE(store_sql(dir + "/dmg.dat", "DELETE FROM rm_file", "UPDATE rm_file SET spec = '\\x00'::bytea WHERE id = :id"));
  EXPECT_EQ(p.open("dmg.dat", pos), kNotOurFile);
}

// Asks the store and not the manager, so records of a transaction that is still open are not
// counted.
int64_t count_rows(const std::string& path) { return stored_count(path); }

TEST(Operations, TransactionsCommitAbortHoldOffOtherPrograms) {
  std::string dir = fresh_dir("txn");
  Program a(dir), b(dir);
  ASSERT_EQ(a.create("txn.dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  uint8_t pa[128] = {}, pb[128] = {};
  ASSERT_EQ(a.open("txn.dat", pa), 0);
  ASSERT_EQ(b.open("txn.dat", pb), 0);

  // Passes no position block: a transaction belongs to the program and not to one open file.
  ASSERT_EQ(a.call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
  ASSERT_EQ(a.insert(pa, record(8, "t1")), 0);
  ASSERT_EQ(a.insert(pa, record(8, "t2")), 0);
  // The other program gets a status back instead of waiting. A wait could not end here, since a
  // and b are driven by the same thread.
  EXPECT_EQ(b.insert(pb, record(8, "b1")), kFileInUse);
  EXPECT_EQ(count_rows(dir + "/txn.dat"), 0);  // nothing committed yet
  ASSERT_EQ(a.call_null_data(kAbortTransaction, "", 0, nullptr).status, 0);
  EXPECT_EQ(a.call(kGetEqual, bytes(8), "t1", 0, pa).status, kKeyNotFound);

  // 119 is begin transaction (19) plus 100, the same bias that makes a record lock wait.
  ASSERT_EQ(a.call_null_data(119, "", 0, nullptr).status, 0);  // begin, with a wait bias
  ASSERT_EQ(a.insert(pa, record(8, "t3")), 0);
  ASSERT_EQ(a.call_null_data(kEndTransaction, "", 0, nullptr).status, 0);
  EXPECT_EQ(count_rows(dir + "/txn.dat"), 1);
  EXPECT_EQ(b.insert(pb, record(8, "b1")), 0);

  {  // A program that goes away inside a transaction has it rolled back.
    Program c(dir);
    uint8_t pc[128] = {};
    ASSERT_EQ(c.open("txn.dat", pc), 0);
    ASSERT_EQ(c.call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
    ASSERT_EQ(c.insert(pc, record(8, "c1")), 0);
  }
  // The manager may notice that c is gone a little later, so the insert is tried again while the
  // file is in use, up to 100 times 10 ms, or about a second. The loop stops at the first insert
  // that goes in, so b2 is stored once.
  for (int i = 0; i < 100 && b.insert(pb, record(8, "b2")) == kFileInUse; ++i) usleep(10000);
  EXPECT_EQ(b.call(kGetEqual, bytes(8), "c1", 0, pb).status, kKeyNotFound);
  // t3, b1 and b2; the c1 of the vanished program is not among them.
  EXPECT_EQ(count_rows(dir + "/txn.dat"), 3);
}

// Mode -1 opens the file for accelerated writing, where inserts are gathered into batches. Closing
// must commit what is still pending.
TEST(Operations, AcceleratedWritesAreCommittedAtClose) {
  std::string dir = fresh_dir("acc");
  Program p(dir);
  ASSERT_EQ(p.create("acc.dat", spec(8, 0, 1, {{1, 4, kExt, kInteger}})), 0);
  uint8_t pos[128] = {};
  ASSERT_EQ(p.open("acc.dat", pos, -1), 0);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(p.insert(pos, record(8, le32(i))), 0);
  // 7 is already among 0 to 499. The refusal must undo this one insert and not the pending ones
  // before it.
  EXPECT_EQ(p.insert(pos, record(8, le32(7))), kDuplicateKey);  // refused, the batch goes on
  ASSERT_EQ(p.insert(pos, record(8, le32(500))), 0);
  ASSERT_EQ(p.close(pos), 0);
  // 500 records from the loop and the one with key 500.
  EXPECT_EQ(count_rows(dir + "/acc.dat"), 501);
}

// What butil -empty does to a large file: held exclusively, every record
// deleted in one transaction (a shared store takes no lock per record then).
TEST(Operations, ExclusiveTransactionEmptiesABigFile) {
  std::string dir = fresh_dir("bigempty");
  Program p(dir);
  ASSERT_EQ(p.create("big.dat", spec(8, 0, 1, {{1, 4, kExt, kInteger}})), 0);
  uint8_t pos[128] = {};
  constexpr int kRecords = 40000;
  // Loaded in accelerated mode and then closed, because the exclusive open below needs the file to
  // be free.
  ASSERT_EQ(p.open("big.dat", pos, -1), 0);
  for (int i = 0; i < kRecords; ++i) ASSERT_EQ(p.insert(pos, record(8, le32(i))), 0);
  ASSERT_EQ(p.close(pos), 0);
  ASSERT_EQ(p.open("big.dat", pos, -4), 0);
  ASSERT_EQ(p.call_null_data(kBeginTransaction, "", 0, nullptr).status, 0);
  int removed = 0;
  // Deletes the record it stands on and steps on from there, so it relies on step next working
  // after a delete.
  for (int st = p.call(kStepFirst, bytes(8), "", 0, pos).status; st == 0;
       st = p.call(kStepNext, bytes(8), "", 0, pos).status) {
    ASSERT_EQ(p.call(kDelete, bytes(8), "", 0, pos).status, 0) << "record " << removed;
    ++removed;
  }
  ASSERT_EQ(p.call_null_data(kEndTransaction, "", 0, nullptr).status, 0);
  // The loop ends at whatever status is not 0, so this count is what proves that it reached the
  // end of the file.
  EXPECT_EQ(removed, kRecords);
  ASSERT_EQ(p.close(pos), 0);
  EXPECT_EQ(count_rows(dir + "/big.dat"), 0);
}

// Names are resolved from the directory given to Program, and neither upper and lower case nor the
// kind of slash makes a difference.
TEST(Operations, FileNamesAreRelativeToProgramAndIgnoreCase) {
  std::string dir = fresh_dir("names");
  mkdir((dir + "/Data").c_str(), 0755);
  Program p(dir);
  ASSERT_EQ(p.create("Data/Keywords.Dat", spec(8, 0, 1, {{1, 2, kExt, kString}})), 0);
  EXPECT_TRUE(stored_as_named(dir + "/Data/Keywords.Dat")) << "a new file takes the name as given";
  uint8_t pos[128] = {};
  for (const char* name : {"DATA/KEYWORDS.DAT", "data/keywords.dat", "data\\KeyWords.dat"}) {
    EXPECT_EQ(p.open(name, pos), 0) << name;
    // Closed in each round so that the next spelling starts from a file that is not open.
    EXPECT_EQ(p.close(pos), 0) << name;
  }
  // The same relative name from another directory must not find the file.
  Program elsewhere(fresh_dir("other"));
  EXPECT_EQ(elsewhere.open("data/keywords.dat", pos), kFileNotFound);
  // From within Data the bare file name is enough, which shows that the start directory counts and
  // not just the last part of the path.
  Program inside(dir + "/Data");
  EXPECT_EQ(inside.open("KEYWORDS.DAT", pos), 0);
  // The name ends at a blank or NUL, as programs pass it.
  EXPECT_EQ(inside.call_null_data(kOpen, "keywords.dat owner", 0, pos).status, 0);
}

}  // namespace
