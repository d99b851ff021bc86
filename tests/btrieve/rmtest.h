// Helpers of the record-manager tests: a real `btrieve` started in a private
// runtime directory (RmEnvironment, one for the whole binary), programs that
// talk to it over their own connections (Program), and create buffers.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "btrieve/engine.h"

namespace rmtest {

// The runtime directory (XDG_RUNTIME_DIR) of the manager of this test binary,
// and a scratch directory for its files.
const std::string& runtime();
const std::string& work();
// A fresh empty directory under work().
std::string fresh_dir(const std::string& name);
// The built programs next to this test binary.
std::string program_path(const std::string& name);

// Starts a manager with XDG_RUNTIME_DIR=`runtime`; waits until it answers.
// Returns its process number (read from its pid file) or -1. It keeps its
// files in the store of the run (see below) unless `store_args` says else.
int start_manager(const std::string& runtime);
int start_manager(const std::string& runtime, const std::vector<std::string>& store_args);

// The store this run of the suite works on: SQLite files, or with
// VELTO_RM_STORE=postgres a database on the tests' private PostgreSQL
// server, named below work().
bool postgres();
const std::vector<std::string>& store_args();
// Looks at a file behind the manager's back, in whichever store holds it:
// its number of records (-1 when it cannot be read), its records in
// physical order with their positions, whether a file of exactly that name
// (as created) is there.
int64_t stored_count(const std::string& path);
std::vector<std::pair<int64_t, std::string>> stored_records(const std::string& path);
bool stored_as_named(const std::string& path);
// Runs a statement on the file: `sqlite` on its database, or `pg` on the
// shared database with "rm_record" standing for the file's table and ":id"
// for its number. False with a failed test when it does not run.
bool store_sql(const std::string& path, const std::string& sqlite, const std::string& pg);

struct Seg {
  uint16_t position = 1;
  uint16_t length = 1;
  uint16_t flags = 0;
  uint8_t type = 0;
  uint8_t null_value = 0;
};

// A create buffer; segments of one key are chained with flag 10h by the caller.
std::string spec(uint16_t record_length, uint16_t file_flags, uint16_t keys, const std::vector<Seg>& segs,
                 uint16_t page = 1024);

struct Result {
  int status = -1;
  std::string data;      // the data buffer after the call
  uint16_t length = 0;   // the data length written back
  std::string key;       // the key buffer after the call
};

// One program: its own connection (so its own locks and transaction).
class Program {
 public:
  explicit Program(std::string directory = work());
  // A call with a data buffer holding `data` (capacity = its size) and a key
  // buffer holding `key` (capacity = its size); `pos` is the position block.
  Result call(int op, const std::string& data, const std::string& key, int key_number, uint8_t* pos);
  Result call_null_data(int op, const std::string& key, int key_number, uint8_t* pos);
  // Create and open helpers; statuses.
  int create(const std::string& name, const std::string& spec_bytes, int mode = 0);
  int open(const std::string& name, uint8_t* pos, int mode = 0);
  int close(uint8_t* pos);
  int insert(uint8_t* pos, const std::string& record, int key_number = 0);
  std::string directory;

 private:
  btrieve::Connection conn_;
};

inline std::string zname(const std::string& s) { return s + std::string(1, '\0'); }
inline std::string bytes(size_t n, char c = '\0') { return std::string(n, c); }
// A record of `length` bytes with `text` at byte `at` (0-based).
std::string record(size_t length, const std::string& text, size_t at = 0);
inline std::string le16(int v) { uint16_t u = uint16_t(v); return std::string(reinterpret_cast<char*>(&u), 2); }
inline std::string le32(int64_t v) { uint32_t u = uint32_t(v); return std::string(reinterpret_cast<char*>(&u), 4); }

// Runs `body` in a child process; returns its pid. The child's exit code is
// the number of failed checks (body's result).
template <typename F>
pid_t spawn(F body) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}
// The child's exit code, or 100 + the signal that ended it.
inline int exit_code(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace rmtest
