// butil_main: the operator's record-manager commands, each a call sequence
// through the resident manager (so files in use stay consistent):
//   -create FILE DESCRIPTION   a new empty file from a description file
//   -load SEQUENTIAL FILE      insert the records of a sequential file (accelerated)
//   -save FILE SEQUENTIAL [/K:n]  write every record along key n (0) to a sequential file
//   -recover FILE SEQUENTIAL   write every record in physical order to a sequential file
//   -stat FILE                 the file and key specifications and the record count
//   -clone NEW EXISTING        a new empty file with the specification of another
//   -empty FILE                remove every record, keeping the file and its specification
//   -stop                      commit and close every file and unload the manager
// Every failure is said in words with the manager's status and ends with exit code 1
// (2 for a wrong command line). Sequential files are read and written as
// streams, one record at a time. A load counts as loaded only what the
// manager has committed (the count it keeps in the position block), so what
// butil says was loaded is in the file even after a crash of the manager;
// a save is written beside its sequential file and renamed over it at the end.
#include <fcntl.h>
#include <sys/stat.h>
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
  if (!m.connect()) return fail("the record manager is not loaded (run btrieve /P:2048 first)", kInactive);
  return 0;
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

// What a load that ended early may claim: only records the manager has
// committed count as loaded.
std::string loaded_before(uint64_t committed, size_t acknowledged, bool manager_gone) {
  if (committed >= acknowledged && !manager_gone) return std::to_string(acknowledged) + " records before it were loaded";
  if (committed >= acknowledged) return std::to_string(acknowledged) + " records before it were loaded (all committed)";
  std::string n = std::to_string(committed), rest = std::to_string(acknowledged - committed);
  return (manager_gone ? "at least " : "") + n + " records before it were loaded (committed); the " + rest +
         " acknowledged after them were not committed and may be lost";
}

int do_load(Manager& m, const std::string& sequential, const std::string& file) {
  std::FILE* in = std::fopen(sequential.c_str(), "rb");
  if (!in) return fail_plain("cannot read the sequential file " + sequential + ": " + std::strerror(errno));
  std::string record;
  // A file is checked whole first, so that a wrong one loads nothing; a pipe
  // can be read only once, and a fault in it stops the load where it is.
  struct stat st_in {};
  bool seekable = fstat(fileno(in), &st_in) == 0 && S_ISREG(st_in.st_mode);
  if (seekable) {
    SeqReader check(in);
    SeqReader::Result r;
    while ((r = check.next(record)) == SeqReader::kRecord) {
    }
    if (r == SeqReader::kError) {
      std::fclose(in);
      return fail_plain(sequential + ", " + check.error() + "; nothing was loaded");
    }
    if (std::fseek(in, 0, SEEK_SET) != 0) {
      std::fclose(in);
      return fail_plain("cannot read the sequential file " + sequential + " again: " + std::strerror(errno));
    }
  }
  if (int rc = connect(m)) {
    std::fclose(in);
    return rc;
  }
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -1, pos);
  if (st) {
    std::fclose(in);
    return fail("cannot open " + file, st);
  }
  SeqReader reader(in);
  const std::string key(kMaxKeyBuffer, '\0');
  size_t loaded = 0;
  SeqReader::Result r;
  while ((r = reader.next(record)) == SeqReader::kRecord) {
    st = m.call(kInsert, &record, key, -1, pos);
    if (st) break;
    ++loaded;
  }
  std::fclose(in);
  if (r == SeqReader::kError || st) {
    int close_st = m.call(kClose, nullptr, {}, 0, pos);
    bool gone = st == kInactive || close_st == kInactive;
    std::string claim = loaded_before(committed_writes(pos), loaded, gone);
    std::string where = "record " + std::to_string(reader.number()) + " (line " + std::to_string(reader.line()) +
                        ", byte " + std::to_string(reader.offset()) + ") of " + sequential;
    if (r == SeqReader::kError)
      return fail_plain(sequential + (seekable ? " changed while it was loaded: " : ", ") + reader.error() + "; " +
                        claim);
    if (st == kInactive) return fail("the record manager went away at " + where + "; " + claim, st);
    if (close_st && close_st != kInactive)
      claim += " (closing " + file + ": status " + std::to_string(close_st) + ", " + status_text(close_st) + ")";
    return fail(where + " was refused by " + file + "; " + claim, st);
  }
  st = m.call(kClose, nullptr, {}, 0, pos);
  if (st) {
    uint64_t committed = committed_writes(pos);
    std::string claim = committed >= loaded ? std::to_string(loaded) + " records were loaded"
                        : (st == kInactive ? "at least " : "") + std::to_string(committed) + " of the " +
                              std::to_string(loaded) + " records were loaded (committed); the others may be lost";
    return fail("cannot close " + file + "; " + claim, st);
  }
  std::printf("%zu records were loaded into %s.\n", loaded, file.c_str());
  return 0;
}

// Where a save writes: a new file beside `path`, made exclusively with the
// modes a new file gets, renamed over it at the end; `path` itself (`temp`
// left empty) when it is a link, a device or a pipe, which a rename would
// replace instead of writing through.
int sibling_temp(const std::string& path, std::string& temp) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    temp.clear();
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  }
  temp = path + ".butil-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return -1;
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return fd;
}

// Writes every record of `file` to `sequential`: along key `key`, or in
// physical order when `key` is negative.
int do_save(Manager& m, const std::string& file, const std::string& sequential, int key) {
  if (int rc = connect(m)) return rc;
  uint8_t pos[kPositionSize] = {};
  int st = m.call(kOpen, nullptr, name_key(file), -2, pos);
  if (st) return fail("cannot open " + file, st);
  std::string temp;
  int fd = sibling_temp(sequential, temp);
  std::FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    int e = errno;
    if (fd >= 0) close(fd);
    m.call(kClose, nullptr, {}, 0, pos);
    return fail_plain("cannot write the sequential file " + sequential + ": " + std::strerror(e));
  }
  bool along_key = key >= 0;
  int first = along_key ? kGetFirst : kStepFirst, next = along_key ? kGetNext : kStepNext;
  std::string buffer(65535, '\0'), line;
  const std::string key_buffer(kMaxKeyBuffer, '\0');
  size_t saved = 0;
  bool written = true;
  uint16_t length = 0;
  for (st = m.call(first, &buffer, key_buffer, along_key ? key : 0, pos, &length); st == kOk;
       st = m.call(next, &buffer, key_buffer, along_key ? key : 0, pos, &length)) {
    line.clear();
    append_sequential(line, buffer.substr(0, length));
    written = written && std::fwrite(line.data(), 1, line.size(), out) == line.size();
    ++saved;
  }
  uint32_t total = 0;
  if (st == kEndOfFile && along_key) {
    std::string stat(16 + 16 * 119 + 265 * 8, '\0');
    if (m.call(kStat, &stat, std::string(64, '\0'), 0, pos) == kOk) total = get32(reinterpret_cast<const uint8_t*>(stat.data()) + 6);
  }
  int close_st = m.call(kClose, nullptr, {}, 0, pos);
  written = written && std::fputc(kEndOfSequential, out) != EOF;
  written = std::fflush(out) == 0 && written && (temp.empty() || fsync(fileno(out)) == 0);
  int e = errno;
  written = std::fclose(out) == 0 && written;
  if (st != kEndOfFile || close_st || !written) {
    if (!temp.empty()) unlink(temp.c_str());
    if (st == kInvalidKeyNumber && along_key)
      return fail(file + " has no key " + std::to_string(key) + " (butil -recover saves in physical order)", st);
    if (st != kEndOfFile) return fail("cannot read record " + std::to_string(saved + 1) + " of " + file, st);
    if (close_st) return fail("cannot close " + file, close_st);
    return fail_plain("cannot write the sequential file " + sequential + ": " + std::strerror(e));
  }
  if (!temp.empty() && rename(temp.c_str(), sequential.c_str()) != 0) {
    e = errno;
    unlink(temp.c_str());
    return fail_plain("cannot write the sequential file " + sequential + ": " + std::strerror(e));
  }
  std::printf("%zu records were saved to %s.\n", saved, sequential.c_str());
  if (total > saved)
    std::printf("%s holds %u records more than key %d orders (records whose key value is null are not in it); "
                "butil -recover saves every record.\n",
                file.c_str(), unsigned(total - saved), key);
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

// "/K:n" (or -K:n), the key a save goes along.
bool key_option(const std::string& arg, int& key) {
  if (arg.size() < 4 || (arg[0] != '/' && arg[0] != '-') || (arg[1] != 'k' && arg[1] != 'K') || arg[2] != ':')
    return false;
  key = 0;
  for (size_t i = 3; i < arg.size(); ++i) {
    if (arg[i] < '0' || arg[i] > '9' || i > 5) return false;
    key = key * 10 + (arg[i] - '0');
  }
  return key < 119;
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
               "       butil -save FILE SEQUENTIAL [/K:n]\n"
               "       butil -recover FILE SEQUENTIAL\n"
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
  if (cmd == "-save" && (argc == 4 || argc == 5)) {
    int key = 0;
    if (argc == 5 && !key_option(argv[4], key)) return usage();
    return do_save(m, argv[2], argv[3], key);
  }
  if (cmd == "-recover" && argc == 4) return do_save(m, argv[2], argv[3], -1);
  if (cmd == "-stat" && argc == 3) return do_stat(m, argv[2]);
  if (cmd == "-clone" && argc == 4) return do_clone(m, argv[2], argv[3]);
  if (cmd == "-empty" && argc == 3) return do_empty(m, argv[2]);
  if (cmd == "-stop" && argc == 2) return do_stop(m);
  return usage();
}

}  // namespace btrieve
