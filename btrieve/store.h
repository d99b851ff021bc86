// Where the record manager keeps its files. A Store names files and makes
// and opens them; a StoreFile is one open file with its records, keys and
// transactions. Two stores: SQLite (one database per file at the path the
// program names, rmfile.cpp; the default) and PostgreSQL (every file in one
// database shared by managers on several machines, store_pg.cpp).
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace btrieve {

struct FileSpec;
struct Record;
enum class Find;
enum class Step;

class StoreFile {
 public:
  virtual ~StoreFile() = default;
  virtual const FileSpec& spec() const = 0;
  virtual bool writable() const = 0;

  // Keyed reads; kOk, kKeyNotFound (equal), kEndOfFile or kIoError.
  // For kNext/kPrevious, `value` and `position` are the current place.
  virtual int find(int key, Find how, const std::string& value, int64_t position, Record& out) = 0;
  virtual int step(Step how, int64_t position, Record& out) = 0;
  virtual int at(int64_t position, Record& out) = 0;  // kOk, kInvalidRecordAddress

  // keys[k] is key k's encoding, null_keys[k] true when it is null. Besides
  // kOk, kDuplicateKey and kIoError, a shared store answers kRecordInUse for
  // a record another manager holds locked and kFileInUse for a file in
  // another manager's transaction.
  virtual int insert(const std::string& data, const std::vector<std::string>& keys,
                     const std::vector<char>& null_keys, int64_t& position) = 0;
  virtual int update(int64_t position, const std::string& data, const std::vector<std::string>& keys,
                     const std::vector<char>& null_keys) = 0;
  virtual int remove(int64_t position) = 0;
  virtual int64_t count() = 0;
  virtual int64_t unique_values(int key) = 0;

  // Transactions on this file (batches and program transactions). A program
  // transaction keeps other managers' writes out of the file; begin() then
  // answers false with in_use() true while another manager has one.
  virtual bool begin(bool program = false) = 0;
  virtual bool commit() = 0;
  virtual bool rollback() = 0;
  virtual bool in_transaction() const = 0;
  virtual bool in_use() const { return false; }
  // True once an error took the open transaction with it (its commit then fails).
  virtual bool transaction_lost() const = 0;
  // Ends a read transaction that consecutive reads share (at idle), and gives
  // back room a lost transaction took; stores without either do nothing.
  virtual void end_read() {}
  virtual void shrink_log() {}

  // A record lock as other managers see it: kOk, kRecordInUse when another
  // manager holds it, or kIoError. One manager per file (SQLite) has nobody
  // else to tell.
  virtual int lock_record(int64_t) { return 0; }
  virtual void unlock_record(int64_t) {}

  // The find that follows is a plain get-next or get-previous (no lock
  // taken on what it reads): a store may answer it from rows it read ahead.
  virtual void next_may_read_ahead() {}
};

// The end of the program call in progress: a store's statements for it stop
// there with status 2 (commits and set-up are never cut short). Without a
// call in progress there is none (max).
using Deadline = std::chrono::steady_clock::time_point;
void set_call_deadline(std::chrono::milliseconds limit);  // from now; 0: none
Deadline call_deadline();

class Store {
 public:
  virtual ~Store() = default;
  // The file a program means by `name` in its `directory`: `id` is the same
  // for every program and manager that means that file. `existing`: the file
  // must be there (open) or is about to be made (create). kOk or a status.
  virtual int locate(const std::string& directory, const std::string& name, bool existing, std::string& id) = 0;
  virtual int create(const std::string& id, const FileSpec& spec, bool replace) = 0;
  // kOk, kFileNotFound, kNotOurFile, kIoError, or kFileInUse when another
  // manager holds the file exclusively (or, for `exclusive`, open at all).
  virtual int open(const std::string& id, bool read_only, bool exclusive, std::unique_ptr<StoreFile>& out) = 0;
};

// The store of this manager (SQLite unless set at load).
Store& store();
void set_store(std::unique_ptr<Store> s);
std::unique_ptr<Store> sqlite_store();
// PostgreSQL: `conninfo` as libpq takes it, `root` the host directory that
// file names are taken relative to. Null with `error` set when the database
// cannot be reached or prepared.
std::unique_ptr<Store> postgres_store(const std::string& conninfo, const std::string& root, std::string& error);

}  // namespace btrieve
