// butil_main: the operator's record-manager commands, each a call sequence
// through the resident manager (so files in use stay consistent):
//   -create FILE DESCRIPTION   a new empty file from a description file
//   -load SEQUENTIAL FILE      insert the records of a sequential file (accelerated)
//   -save FILE SEQUENTIAL      write every record in physical order to a sequential file
//   -stat FILE                 the file and key specifications and the record count
//   -clone NEW EXISTING        a new empty file with the specification of another
//   -empty FILE                remove every record, keeping the file and its specification
//   -stop                      commit and close every file and unload the manager
// Every failure is said in words with the manager's status and ends with exit code 1
// (2 for a wrong command line).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "btrieve/butil.h"
#include "btrieve/engine.h"

namespace btrieve {

namespace {

class Manager {
 public:
  bool connect() { return conn_.open(true); }
  bool wait_closed(int ms) { return conn_.wait_closed(ms); }
  const std::string& refusal() const { return conn_.refusal(); }

  // One call; the data buffer is `data` (its size is the buffer length).
  int call(int op, std::string* data, const std::string& key, int key_number, uint8_t* position,
           uint16_t* length_out = nullptr) {
    Request& r = req_;
    r.operation = static_cast<uint16_t>(op);
    r.key_number = static_cast<int8_t>(key_number);
    r.data_null = data == nullptr;
    r.data_capacity = data ? static_cast<uint16_t>(data->size()) : 0;
    r.data = data && reads_data(op) ? *data : std::string();
    r.key_null = key.empty();
    r.key = key.substr(0, kMaxKeyBuffer);
    r.key_capacity = static_cast<uint16_t>(r.key.size());
    r.directory.clear();
    if (op == kOpen || op == kCreate) {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) r.directory = cwd;
    }
    std::memcpy(r.position, position, kPositionSize);
    if (!conn_.call(r, rep_)) return kInactive;
    std::memcpy(position, rep_.position, kPositionSize);
    if (data) {
      std::memcpy(data->data(), rep_.data.data(), rep_.data.size());
    }
    if (length_out) *length_out = rep_.data_length;
    return rep_.status;
  }

 private:
  Connection conn_;
  Request req_;
  Reply rep_;
};

int fail(const std::string& what, int status) {
  std::fprintf(stderr, "butil: %s: status %d (%s)\n", what.c_str(), status, status_text(status));
  return 1;
}

int fail_plain(const std::string& what) {
  std::fprintf(stderr, "butil: %s\n", what.c_str());
  return 1;
}

std::string name_key(const std::string& name) { return name + std::string(1, '\0'); }

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return !in.bad();
}

int connect(Manager& m) {
  if (m.connect()) return 0;
  if (!m.refusal().empty()) {
    // Not this user's manager: an environment the operator has to put right.
    std::fprintf(stderr, "butil: %s\n", m.refusal().c_str());
    return 2;
  }
  return fail("the record manager is not loaded (run btrieve /P:2048 first)", kInactive);
}

int create(Manager& m, const std::string& file, const std::string& spec, bool replace, const std::string& what) {
  uint8_t pos[kPositionSize] = {};
  std::string data = spec;
  int st = m.call(kCreate, &data, name_key(file), replace ? 0 : -1, pos);
  if (st) return fail(what + " " + file, st);
  return 0;
}

int do_create(Manager& m, const std::string& file, const std::string& description) {
  std::string text, spec, error;
  if (!read_file(description, text)) return fail_plain("cannot read the description file " + description + ": " + std::strerror(errno));
  bool replace = false;
  if (!parse_description(text, spec, replace, error)) return fail_plain(description + ", " + error);
  if (int rc = connect(m)) return rc;
  if (int rc = create(m, file, spec, replace, "cannot create")) return rc;
  std::printf("The file %s was created.\n", file.c_str());
  return 0;
}

int do_load(Manager& m, const std::string& sequential, const std::string& file) {
  std::string text, error;
  std::vector<std::string> records;
  if (!read_file(sequential, text)) return fail_plain("cannot read the sequential file " + sequential + ": " + std::strerror(errno));
  if (!parse_sequential(text, records, error)) return fail_plain(sequential + ", " + error + "; nothing was loaded");
  if (int rc = connect(m)) return rc;
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -1, pos);
  if (st) return fail("cannot open " + file, st);
  size_t loaded = 0;
  for (std::string& r : records) {
    st = m.call(kInsert, &r, std::string(kMaxKeyBuffer, '\0'), -1, pos);
    if (st) {
      m.call(kClose, nullptr, {}, 0, pos);
      return fail("record " + std::to_string(loaded + 1) + " (line " + std::to_string(loaded + 1) + ") of " + sequential +
                      " was refused by " + file + "; " + std::to_string(loaded) + " records before it were loaded",
                  st);
    }
    ++loaded;
  }
  st = m.call(kClose, nullptr, {}, 0, pos);
  if (st) return fail("cannot close " + file, st);
  std::printf("%zu records were loaded into %s.\n", loaded, file.c_str());
  return 0;
}

int do_save(Manager& m, const std::string& file, const std::string& sequential) {
  if (int rc = connect(m)) return rc;
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -2, pos);
  if (st) return fail("cannot open " + file, st);
  std::string out;
  size_t saved = 0;
  std::string buffer(65535, '\0');
  uint16_t length = 0;
  for (st = m.call(kStepFirst, &buffer, {}, 0, pos, &length); st == kOk;
       st = m.call(kStepNext, &buffer, {}, 0, pos, &length)) {
    append_sequential(out, buffer.substr(0, length));
    ++saved;
  }
  int close_st = m.call(kClose, nullptr, {}, 0, pos);
  if (st != kEndOfFile) return fail("cannot read record " + std::to_string(saved + 1) + " of " + file, st);
  if (close_st) return fail("cannot close " + file, close_st);
  out += kEndOfSequential;
  std::FILE* f = std::fopen(sequential.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
    return fail_plain("cannot write the sequential file " + sequential + ": " + std::strerror(errno));
  std::printf("%zu records were saved to %s.\n", saved, sequential.c_str());
  return 0;
}

int stat_of(Manager& m, const std::string& file, std::string& spec) {
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -2, pos);
  if (st) return fail("cannot open " + file, st);
  spec.assign(16 + 16 * 119 + 265 * 8, '\0');
  uint16_t length = 0;
  st = m.call(kStat, &spec, std::string(64, '\0'), 0, pos, &length);
  m.call(kClose, nullptr, {}, 0, pos);
  if (st) return fail("cannot read the specification of " + file, st);
  spec.resize(length);
  return 0;
}

const char* type_name(int t) {
  static const char* names[] = {"string", "integer", "float", "date", "time", "decimal", "money", "logical",
                                "numeric", "bfloat", "lstring", "zstring", "note", "lvar", "unsigned binary",
                                "autoincrement"};
  return t >= 0 && t < 16 ? names[t] : "other";
}

int do_stat(Manager& m, const std::string& file) {
  if (int rc = connect(m)) return rc;
  std::string raw;
  if (int rc = stat_of(m, file, raw)) return rc;
  FileSpec spec;
  int st = parse_spec(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), spec);
  if (st) return fail("the specification of " + file + " cannot be read", st);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(raw.data());
  std::printf("File statistics for %s\n\n", file.c_str());
  std::printf("Record Length = %u   Variable = %s   Page Size = %u\n", spec.record_length,
              spec.variable() ? "Yes" : "No", spec.page_size);
  std::printf("Number of Keys = %zu   File Flags = %04Xh\n", spec.keys.size(), spec.flags);
  std::printf("Total Records = %u\n\n", get32(p + 6));
  std::printf("Key Segment Position Length Type            Flags Null Values Unique\n");
  size_t offset = kSpecSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    for (size_t s = 0; s < spec.keys[k].segments.size(); ++s, offset += kSpecSize) {
      const Segment& g = spec.keys[k].segments[s];
      std::printf("%3zu %7zu %8u %6u %-15s %04Xh  %02Xh   %10u\n", k, s + 1, g.position, g.length,
                  type_name(g.type), g.flags, g.null_value, get32(p + offset + 6));
    }
  }
  return 0;
}

int do_clone(Manager& m, const std::string& fresh, const std::string& existing) {
  if (int rc = connect(m)) return rc;
  std::string raw;
  if (int rc = stat_of(m, existing, raw)) return rc;
  std::memset(raw.data() + 6, 0, 4);
  for (size_t off = kSpecSize; off + kSpecSize <= raw.size(); off += kSpecSize) std::memset(raw.data() + off + 6, 0, 4);
  if (int rc = create(m, fresh, raw, false, "cannot create")) return rc;
  std::printf("The file %s was created with the specification of %s.\n", fresh.c_str(), existing.c_str());
  return 0;
}

// Every record is deleted through the manager inside one transaction, on a
// file opened exclusively: no other program has the file open meanwhile, a
// failure or a crash part-way leaves every record in place, and the file
// itself (its specification, owner and mode) is never replaced.
int do_empty(Manager& m, const std::string& file) {
  if (int rc = connect(m)) return rc;
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -4, pos);
  if (st == kFileInUse) return fail(file + " is open in another program; nothing was removed", st);
  if (st) return fail("cannot open " + file, st);
  st = m.call(kBeginTransaction, nullptr, {}, 0, pos);
  if (st) {
    m.call(kClose, nullptr, {}, 0, pos);
    return fail("cannot begin a transaction on " + file + "; nothing was removed", st);
  }
  std::string buffer(65535, '\0');
  size_t removed = 0;
  std::string failed;
  for (st = m.call(kStepFirst, &buffer, {}, 0, pos); st == kOk; st = m.call(kStepNext, &buffer, {}, 0, pos)) {
    st = m.call(kDelete, nullptr, {}, 0, pos);
    if (st) {
      failed = "cannot remove record " + std::to_string(removed + 1) + " of " + file;
      break;
    }
    ++removed;
  }
  if (failed.empty() && st != kEndOfFile) failed = "cannot read record " + std::to_string(removed + 1) + " of " + file;
  if (!failed.empty()) {
    m.call(kAbortTransaction, nullptr, {}, 0, pos);
    m.call(kClose, nullptr, {}, 0, pos);
    return fail(failed + "; nothing was removed", st);
  }
  st = m.call(kEndTransaction, nullptr, {}, 0, pos);
  if (st) {
    m.call(kClose, nullptr, {}, 0, pos);
    return fail("cannot commit the removal in " + file + "; nothing was removed", st);
  }
  st = m.call(kClose, nullptr, {}, 0, pos);
  if (st) return fail("cannot close " + file, st);
  std::printf("%zu %s removed from %s; its specification is kept.\n", removed,
              removed == 1 ? "record was" : "records were", file.c_str());
  return 0;
}

int do_stop(Manager& m) {
  if (int rc = connect(m)) return rc;
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kStop, nullptr, {}, 0, pos);
  if (st) return fail("the record manager did not stop", st);
  // Its files are committed and closed now; wait for the process to end so
  // that a new load can follow at once.
  m.wait_closed(5000);
  std::printf("The record manager was unloaded.\n");
  return 0;
}

int usage() {
  butil_usage(stderr);
  return 2;
}

}  // namespace

void butil_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: butil -create FILE DESCRIPTION\n"
               "       butil -load SEQUENTIAL FILE\n"
               "       butil -save FILE SEQUENTIAL\n"
               "       butil -stat FILE\n"
               "       butil -clone NEW EXISTING\n"
               "       butil -empty FILE\n"
               "       butil -stop\n");
}

int butil_main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  for (char& c : cmd) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!cmd.empty() && cmd[0] == '/') cmd[0] = '-';
  Manager m;
  if (cmd == "-create" && argc == 4) return do_create(m, argv[2], argv[3]);
  if (cmd == "-load" && argc == 4) return do_load(m, argv[2], argv[3]);
  if (cmd == "-save" && argc == 4) return do_save(m, argv[2], argv[3]);
  if (cmd == "-stat" && argc == 3) return do_stat(m, argv[2]);
  if (cmd == "-clone" && argc == 4) return do_clone(m, argv[2], argv[3]);
  if (cmd == "-empty" && argc == 3) return do_empty(m, argv[2]);
  if (cmd == "-stop" && argc == 2) return do_stop(m);
  return usage();
}

}  // namespace btrieve
