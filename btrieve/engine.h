// The record manager's inside: file and key specifications (keyspec.cpp),
// order-preserving key encodings (keycode.cpp), one SQLite database per
// record-manager file (rmfile.cpp), the operations with positioning, locks,
// transactions and accelerated batches (engine.cpp), the resident server
// (server.cpp), and butil's description and sequential files (descfile.cpp,
// seqfile.cpp, butil.cpp).
#pragma once
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "btrieve/protocol.h"
#include "btrieve/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace btrieve {

// Key types (segment byte 10 when flag 0100h is set).
enum KeyType : uint8_t {
  kString = 0, kInteger = 1, kLstring = 10, kZstring = 11, kUnsignedBinary = 14, kAutoIncrement = 15,
};

// Key flags.
enum KeyFlag : uint16_t {
  kDuplicates = 0x0001, kModifiable = 0x0002, kBinary = 0x0004, kNullKey = 0x0008,
  kSegmented = 0x0010, kDescending = 0x0040, kExtendedType = 0x0100, kCaseInsensitive = 0x0400,
};

constexpr uint16_t kVariableLength = 0x0001;  // file flag
// Position block bytes 16-23: how many writes made through this block are
// committed (also left in the block by its close).
constexpr size_t kCommittedAt = 16;
inline uint64_t committed_writes(const uint8_t* position) {
  uint64_t n;
  std::memcpy(&n, position + kCommittedAt, 8);
  return n;
}
constexpr size_t kSpecSize = 16;              // file and key segment specification

struct Segment {
  uint16_t position = 1;  // 1-based
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = kString;  // effective type
  uint8_t null_value = 0;
};

struct Key {
  std::vector<Segment> segments;
  uint16_t length = 0;  // sum of the segment lengths
  bool duplicates = false;
  bool modifiable = false;
  bool null_key = false;
  bool autoincrement = false;
};

struct FileSpec {
  uint16_t record_length = 0;  // the fixed part for variable-length files
  uint16_t page_size = 0;
  uint16_t flags = 0;
  std::vector<Key> keys;
  std::string raw;  // file specification and segment specifications as created
  bool variable() const { return flags & kVariableLength; }
};

// keyspec.cpp: parses a create buffer. Returns kOk or the status that says what
// is wrong (22 short buffer, 24 page size, 26 keys, 27 position, 28 record
// length, 29 key length).
int parse_spec(const uint8_t* data, size_t length, FileSpec& spec);
// The stat reply: the specification as created with the record count and the
// unique values per key filled in.
std::string stat_bytes(const FileSpec& spec, uint32_t records, const std::vector<uint32_t>& unique);

// keycode.cpp: order-preserving encodings, compared as bytes.
// From a record (at least record_length bytes); false for a null key value.
bool encode_record_key(const Key& key, const uint8_t* record, std::string& out);
// From a key buffer of key.length bytes (a key value as programs pass it).
void encode_buffer_key(const Key& key, const uint8_t* value, std::string& out);
// The key value as programs see it (key.length bytes), taken from a record.
void extract_key(const Key& key, const uint8_t* record, std::string& out);
// Decodes a single-segment integer-like key value (autoincrement).
int64_t key_integer(const Segment& seg, const uint8_t* value);
void store_integer(const Segment& seg, int64_t v, uint8_t* value);

// rmfile.cpp: one record-manager file in its SQLite database.
struct Record {
  int64_t position = 0;
  std::string data;
};

enum class Find { kEqual, kGreater, kGreaterOrEqual, kLess, kLessOrEqual, kFirst, kLast, kNext, kPrevious };
enum class Step { kFirst, kLast, kNext, kPrevious };

class RmFile : public StoreFile {
 public:
  ~RmFile() override;
  // Creates the database at `path` (replacing one when `replace`); kOk or a status.
  static int create(const std::string& path, const FileSpec& spec, bool replace);
  // Opens; kOk, kFileNotFound, kNotOurFile or kIoError.
  int open(const std::string& path, bool read_only);
  const FileSpec& spec() const override { return spec_; }
  bool writable() const override { return writable_; }

  // Keyed reads; kOk, kKeyNotFound (equal), kEndOfFile or kIoError.
  // For kNext/kPrevious, `value` and `position` are the current place.
  int find(int key, Find how, const std::string& value, int64_t position, Record& out) override;
  int step(Step how, int64_t position, Record& out) override;
  int at(int64_t position, Record& out) override;  // kOk, kInvalidRecordAddress

  // keys[k] is key k's encoding, null_keys[k] true when it is null.
  int insert(const std::string& data, const std::vector<std::string>& keys,
             const std::vector<char>& null_keys, int64_t& position) override;
  int update(int64_t position, const std::string& data, const std::vector<std::string>& keys,
             const std::vector<char>& null_keys) override;
  int remove(int64_t position) override;
  int64_t count() override;
  int64_t unique_values(int key) override;

  // Transactions on this database (batches and program transactions).
  bool begin(bool program = false) override;
  bool commit() override;
  bool rollback() override;
  bool in_transaction() const override { return in_txn_; }
  // True once a write took the open transaction with it (until commit or
  // rollback, which then fail / succeed).
  bool transaction_lost() const override { return lost_; }

  // Ends the read transaction that consecutive reads share (at idle).
  void end_read() override;
  // Gives back the room of the log after a lost transaction.
  void shrink_log() override;

 private:
  sqlite3_stmt* prepare(const std::string& sql);
  int read_one(sqlite3_stmt* st, Record& out, int not_found);
  void note_lost();
  void begin_read();
  int step_forward(bool first, int64_t position, Record& out);
  void close_forward();
  void map_log_index();
  static constexpr size_t kLogHeaderWords = 6;  // the 48-byte header of the log's index
  void copy_log_header(uint64_t (&out)[kLogHeaderWords]) const;
  bool log_unchanged() const;
  std::string find_sql(int key, Find how) const;
  static constexpr size_t kFinds = 9;  // kinds of Find
  sqlite3* db_ = nullptr;
  FileSpec spec_;
  bool writable_ = false;
  bool in_txn_ = false;
  bool lost_ = false;
  bool read_txn_ = false;
  std::chrono::steady_clock::time_point read_started_;
  const uint64_t* log_header_ = nullptr;  // in the log's shared index; null without the log
  uint64_t log_seen_[kLogHeaderWords] = {};
  sqlite3_stmt* forward_ = nullptr;  // the physical walk kept stepping (step_forward)
  bool forward_open_ = false;
  int64_t forward_at_ = 0;           // the position it gave last
  std::map<std::string, sqlite3_stmt*> statements_;  // owns every statement
  std::vector<sqlite3_stmt*> find_statements_;  // [key * kFinds + how]
  sqlite3_stmt* step_statements_[4] = {};
  sqlite3_stmt* insert_ = nullptr;
};

// engine.cpp: the operations. One Engine serves all programs; callers
// serialise calls (the server holds one lock around execute).
using ClientId = uint64_t;
constexpr int16_t kWouldWait = -1;  // internal: a waiting lock request must wait

class Engine {
 public:
  Engine();
  ~Engine();
  // Runs one call of program `client`. rep.status kWouldWait asks the caller
  // to wait for a lock release and run the call again.
  void execute(ClientId client, const Request& req, Reply& rep);
  // A program went away: aborts its transaction, closes its files.
  void disconnect(ClientId client);
  // Commits accelerated batches older than `age`; ends the reads in
  // progress (the manager is between calls).
  void flush(std::chrono::milliseconds age);
  // Commits and closes everything (stop, end of the server).
  void shutdown();
  bool stop_requested() const { return stop_; }
  // Bumped on every lock release, for waiters.
  uint64_t lock_generation() const { return lock_generation_; }

  struct File;
  struct Instance;
  struct Client;

 private:
  int open_file(ClientId, const Request&, Reply&);
  int create_file(const Request&);
  Instance* instance_of(ClientId, const Request&);
  // kOk, or kIoError when writes of the instance were lost; `committed` gets
  // how many of its writes are in the file.
  int close_instance(Instance*, uint64_t* committed = nullptr);
  void commit_batch(File*);
  void settle(File*);
  void lose(File*);
  void acknowledge(Instance*);
  int refused(Instance*, int status);
  void release_file(File*);
  int begin_write(Instance*);
  bool end_write(Instance*);
  bool end_transaction(Client&, bool commit);  // false when a commit failed
  int keyed(Instance*, int base, bool key_only, int lock, const Request&, Reply&);
  int stepped(Instance*, int base, int lock, const Request&, Reply&);
  int direct(Instance*, int lock, const Request&, Reply&);
  int take_lock(Instance*, int64_t position, int lock);
  bool locked_by_other(Instance*, int64_t position);
  void release_locks(Instance*);
  void deliver(Instance*, int key, const Record&, bool key_only, const Request&, Reply&);
  int insert(Instance*, const Request&, Reply&);
  int update(Instance*, const Request&, Reply&);
  int remove(Instance*, const Request&);
  int stat(Instance*, const Request&, Reply&);
  int unlock(Instance*, const Request&);

  uint64_t nonce_;
  uint32_t next_instance_ = 1;
  std::map<std::string, std::unique_ptr<File>> files_;
  std::map<uint32_t, std::unique_ptr<Instance>> instances_;
  std::map<ClientId, Client> clients_;
  bool stop_ = false;
  uint64_t lock_generation_ = 0;
};

// Resolves `name` (a program's file name) against `directory` without regard
// to case, component by component; names that match nothing stay as given.
std::string resolve_name(const std::string& directory, const std::string& name);

// server.cpp: see btrieve/server.h.

}  // namespace btrieve
