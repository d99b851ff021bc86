// Engine::execute: the record manager's operations over RmFile. It keeps the
// open files (one SQLite connection per file, shared by every program that
// opens it), one instance per opened position block with its positioning
// (current record, key path, get-key state), the record locks, each program's
// transaction and the accelerated batches.
//
// Position block: bytes 0-3 "VRM1", 4-11 this run's nonce, 12-15 the
// instance number, 16-23 how many of this block's writes are committed (a
// tool such as butil tells from it what a crash cannot take away; after a
// close the block keeps only this count); the rest is zero. A block that
// does not carry a live instance of the calling program is status 3.
//
// Writes: normal mode commits each write; accelerated mode (-1) gathers
// writes into one SQLite transaction per file, committed at close, at stop,
// when a normal-mode write or a transaction touches the file, and by flush()
// (the server calls it several times a second). A program transaction
// (19/20/21) holds the file's SQLite transaction; another program's write to
// that file is status 85 until it ends (its reads see the writes at once:
// every program shares the file's one connection).
//
// A commit that fails (or a write that takes its open transaction with it)
// breaks the file: no later write of it succeeds until every program has
// closed it and it is opened afresh, so the file holds a prefix of what was
// acknowledged; each program whose acknowledged writes were lost gets status
// 2 at its next call on the file and at its close.
#include "btrieve/engine.h"

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <random>

namespace btrieve {

using Clock = std::chrono::steady_clock;

namespace {
constexpr char kMagic[4] = {'V', 'R', 'M', '1'};
enum class Txn { kNone, kBatch, kProgram };
constexpr int kAccelerated = -1, kReadOnly = -2, kVerify = -3, kExclusive = -4;
// The longest a program's call may run before it is cut off with status 2:
// the other programs wait for it meanwhile.
constexpr std::chrono::milliseconds kCallLimit{5000};
}  // namespace

struct Engine::File {
  explicit File(std::unique_ptr<StoreFile> s) : store(std::move(s)), rm(*store) {}
  std::string path;  // the store's name of the file
  std::unique_ptr<StoreFile> store;
  StoreFile& rm;
  int instances = 0;
  Instance* exclusive = nullptr;
  Txn txn = Txn::kNone;
  ClientId txn_owner = 0;
  Clock::time_point batch_started;
  std::map<int64_t, Instance*> locks;  // record position -> holder
  bool broken = false;  // a commit failed: writes refused until reopened
  std::set<Instance*> members;
  // Scratch for the key encodings of one write.
  std::vector<std::string> keys;
  std::vector<char> nulls;
};

struct Engine::Instance {
  uint32_t id = 0;
  ClientId client = 0;
  File* file = nullptr;
  int mode = 0;
  bool has_position = false;  // a place in the file (for next/previous)
  int64_t position = 0;
  bool current = false;   // the place is a record (update/delete may follow)
  bool key_only = false;  // the place came from a get-key operation
  int key_path = -1;      // key of the place, -1 physical
  bool key_null = false;
  std::string key_value;  // encoded key of the place
  int64_t single_lock = -1;
  std::set<int64_t> multi_locks;
  uint64_t acknowledged = 0;  // writes answered with status 0
  uint64_t committed = 0;     // of those, how many are in the file for good
  bool lost = false;          // some acknowledged writes were lost
  bool told = false;          // ... and the program has heard of it
};

struct Engine::Client {
  bool in_txn = false;
  std::set<File*> txn_files;
  ClientId waiting_for = 0;
};

Engine::Engine() {
  std::random_device rd;
  nonce_ = (uint64_t(rd()) << 32) ^ rd() ^ uint64_t(Clock::now().time_since_epoch().count());
}

Engine::~Engine() { shutdown(); }

namespace {
std::string file_name(const Request& req) {
  if (req.key_null) return {};
  size_t n = 0;
  while (n < req.key.size() && req.key[n] != '\0' && req.key[n] != ' ') ++n;
  return req.key.substr(0, n);
}

// Where a program's file name leads: relative names are the program's, so a
// program without a current directory (deleted under it) cannot name one;
// they never fall back on the manager's own directory. kOk or the status.
int program_path(const Request& req, const std::string& name, std::string& path) {
  bool absolute = name[0] == '/' || name[0] == '\\';
  if (!absolute) {
    if (req.directory.empty() || req.directory[0] != '/') return kInvalidFileName;
    struct stat st {};
    if (stat(req.directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFileNotFound;
  }
  path = resolve_name(req.directory, name);
  return kOk;
}

// The data buffer as the program holds it: the bytes sent, zero beyond.
std::string data_buffer(const Request& req) {
  std::string d = req.data;
  d.resize(req.data_capacity, '\0');
  return d;
}
}  // namespace

void Engine::execute(ClientId client, const Request& req, Reply& rep) {
  rep.status = kOk;
  rep.data.clear();
  rep.key.clear();
  rep.data_length = req.data_capacity;
  std::memcpy(rep.position, req.position, kPositionSize);
  Client& c = clients_[client];
  c.waiting_for = 0;
  set_call_deadline(kCallLimit);

  int op = req.operation;
  // A buffer the operation reads must arrive whole.
  if (reads_data(op % 1000) && !req.data_null && req.data.size() != req.data_capacity) {
    rep.status = kDataBufferLength;
    return;
  }
  if (op >= 1000 && op % 1000 == kBeginTransaction) op = kBeginTransaction;  // concurrent: as exclusive
  int lock = op / 100;
  int base = op % 100;
  if (lock > 4) { rep.status = kInvalidOperation; return; }
  bool key_only = base >= kGetEqual + kGetKeyBias && base <= kGetLast + kGetKeyBias;
  if (key_only) base -= kGetKeyBias;

  int status = kOk;
  switch (base) {
    case kOpen: status = open_file(client, req, rep); break;
    case kCreate: status = create_file(req); break;
    case kBeginTransaction:
      if (c.in_txn) status = kTransactionActive;
      else c.in_txn = true;
      break;
    case kEndTransaction:
    case kAbortTransaction:
      if (!c.in_txn) status = kNoTransaction;
      else if (!end_transaction(c, base == kEndTransaction)) status = kIoError;
      break;
    case kStop: stop_ = true; break;
    case kVersion:
      if (req.data_null || req.data_capacity < 5) { status = kDataBufferLength; break; }
      rep.data = std::string("\x05\x00\x0a\x00" "D", 5);
      rep.data_length = 5;
      break;
    case kReset: {
      if (c.in_txn) end_transaction(c, false);
      std::vector<Instance*> mine;
      for (auto& [id, in] : instances_)
        if (in->client == client) mine.push_back(in.get());
      for (Instance* in : mine) close_instance(in);
      break;
    }
    case kClose: case kInsert: case kUpdate: case kDelete:
    case kGetEqual: case kGetNext: case kGetPrevious: case kGetGreater: case kGetGreaterOrEqual:
    case kGetLess: case kGetLessOrEqual: case kGetFirst: case kGetLast:
    case kStat: case kGetPosition: case kGetDirect: case kStepNext: case kStepFirst:
    case kStepLast: case kStepPrevious: case kUnlock: {
      Instance* in = instance_of(client, req);
      if (!in) { status = kFileNotOpen; break; }
      uint64_t committed = in->committed;
      // A transaction the store lost on its own (its connection gone, a
      // statement cut off) is lost for the programs as soon as it is seen.
      if (in->file->txn != Txn::kNone && in->file->rm.transaction_lost()) lose(in->file);
      if (base != kClose && in->lost && !in->told) {
        in->told = true;
        status = kIoError;
        std::memcpy(rep.position + kCommittedAt, &committed, 8);
        break;
      }
      bool reads = (base >= kGetEqual && base <= kGetLast) || base == kGetDirect || base == kStepNext ||
                   (base >= kStepFirst && base <= kStepPrevious);
      if (!reads || key_only) lock = 0;
      switch (base) {
        case kClose:
          status = close_instance(in, &committed);
          in = nullptr;
          std::memset(rep.position, 0, kPositionSize);
          break;
        case kInsert: status = insert(in, req, rep); break;
        case kUpdate: status = update(in, req, rep); break;
        case kDelete: status = remove(in, req); break;
        case kStat: status = stat(in, req, rep); break;
        case kGetPosition:
          if (!in->current) { status = kInvalidPositioning; break; }
          if (req.data_null || req.data_capacity < 4) { status = kDataBufferLength; break; }
          {
            uint32_t p = static_cast<uint32_t>(in->position);
            rep.data.assign(reinterpret_cast<const char*>(&p), 4);
            rep.data_length = 4;
          }
          break;
        case kGetDirect: status = direct(in, lock, req, rep); break;
        case kStepNext: case kStepFirst: case kStepLast: case kStepPrevious:
          status = stepped(in, base, lock, req, rep);
          break;
        case kUnlock: status = unlock(in, req); break;
        default: status = keyed(in, base, key_only, lock, req, rep); break;
      }
      if (in) committed = in->committed;
      std::memcpy(rep.position + kCommittedAt, &committed, 8);
      break;
    }
    default: status = kInvalidOperation; break;
  }
  if (status != kOk && status != kDataBufferLength && status != kWouldWait) {
    rep.data.clear();
    if (base != kOpen) rep.key.clear();
  }
  rep.status = static_cast<int16_t>(status);
  set_call_deadline(std::chrono::milliseconds(0));
}

Engine::Instance* Engine::instance_of(ClientId client, const Request& req) {
  const uint8_t* p = req.position;
  if (std::memcmp(p, kMagic, 4) != 0) return nullptr;
  uint64_t nonce;
  uint32_t id;
  std::memcpy(&nonce, p + 4, 8);
  std::memcpy(&id, p + 12, 4);
  if (nonce != nonce_) return nullptr;
  auto it = instances_.find(id);
  if (it == instances_.end() || it->second->client != client) return nullptr;
  return it->second.get();
}

int Engine::open_file(ClientId client, const Request& req, Reply& rep) {
  std::string name = file_name(req);
  if (name.empty()) return kInvalidFileName;
  // A block that still holds an open file of this program is taken over:
  // that file is closed first, so its locks do not outlive it.
  if (Instance* old = instance_of(client, req)) close_instance(old);
  int mode = req.key_number;
  if (mode > 0 || mode < kExclusive) return kIncompatibleMode;
  std::string path, real;
  if (int status = program_path(req, name, path)) return status;
  if (int status = store().locate(req.directory, name, true, real)) return status;
  auto it = files_.find(real);
  File* f;
  if (it == files_.end()) {
    std::unique_ptr<StoreFile> opened;
    int status = store().open(real, false, mode == kExclusive, opened);
    if (status != kOk) return status;
    auto nf = std::make_unique<File>(std::move(opened));
    nf->path = real;
    f = nf.get();
    files_[real] = std::move(nf);
  } else {
    f = it->second.get();
  }
  if (f->exclusive || (mode == kExclusive && f->instances > 0)) {
    if (f->instances == 0) release_file(f);
    return kFileInUse;
  }
  auto in = std::make_unique<Instance>();
  in->id = next_instance_++;
  in->client = client;
  in->file = f;
  in->mode = mode == kVerify ? 0 : mode;
  f->instances++;
  f->members.insert(in.get());
  if (mode == kExclusive) f->exclusive = in.get();
  std::memset(rep.position, 0, kPositionSize);
  std::memcpy(rep.position, kMagic, 4);
  std::memcpy(rep.position + 4, &nonce_, 8);
  std::memcpy(rep.position + 12, &in->id, 4);
  instances_[in->id] = std::move(in);
  return kOk;
}

int Engine::create_file(const Request& req) {
  std::string name = file_name(req);
  if (name.empty()) return kInvalidFileName;
  if (req.data_null) return kDataBufferLength;
  std::string data = data_buffer(req);
  FileSpec spec;
  int status = parse_spec(reinterpret_cast<const uint8_t*>(data.data()), data.size(), spec);
  if (status != kOk) return status;
  std::string path, id, real;
  if (int status = program_path(req, name, path)) return status;
  if (int status = store().locate(req.directory, name, false, id)) return status;
  if (store().locate(req.directory, name, true, real) == kOk && files_.count(real)) return kFileInUse;
  return store().create(id, spec, req.key_number != -1);
}

void Engine::release_file(File* f) {
  if (f->instances > 0 || f->txn == Txn::kProgram) return;
  files_.erase(f->path);  // the destructor commits a batch still open
}

int Engine::close_instance(Instance* in, uint64_t* committed) {
  File* f = in->file;
  release_locks(in);
  if (in->mode == kAccelerated && f->txn == Txn::kBatch) commit_batch(f);
  int status = in->lost ? kIoError : kOk;
  if (committed) *committed = in->committed;
  f->instances--;
  f->members.erase(in);
  if (f->exclusive == in) f->exclusive = nullptr;
  instances_.erase(in->id);
  release_file(f);
  return status;
}

void Engine::commit_batch(File* f) {
  if (f->rm.commit()) settle(f);
  else lose(f);
  f->txn = Txn::kNone;
}

// Everything acknowledged on the file is committed now.
void Engine::settle(File* f) {
  for (Instance* m : f->members) m->committed = m->acknowledged;
}

// The file's open transaction is gone with acknowledged writes in it.
void Engine::lose(File* f) {
  if (!f->broken && !f->rm.in_transaction()) f->rm.shrink_log();
  f->broken = true;
  for (Instance* m : f->members)
    if (m->acknowledged > m->committed) m->lost = true;
}

// After a write: counted, and settled when it was committed at once.
void Engine::acknowledge(Instance* in) {
  in->acknowledged++;
  if (in->file->txn == Txn::kNone && !in->file->broken) settle(in->file);
}

// After a refused write: its transaction may have gone with it.
int Engine::refused(Instance* in, int status) {
  if (in->file->rm.transaction_lost()) lose(in->file);
  return status;
}

void Engine::disconnect(ClientId client) {
  auto it = clients_.find(client);
  if (it != clients_.end() && it->second.in_txn) end_transaction(it->second, false);
  std::vector<Instance*> mine;
  for (auto& [id, in] : instances_)
    if (in->client == client) mine.push_back(in.get());
  for (Instance* in : mine) close_instance(in);
  for (auto& [id, c] : clients_)
    if (c.waiting_for == client) c.waiting_for = 0;
  clients_.erase(client);
  lock_generation_++;
}

bool Engine::end_transaction(Client& c, bool commit) {
  bool ok = true;
  for (File* f : c.txn_files) {
    if (commit && f->rm.commit()) {
      settle(f);
    } else if (commit) {
      ok = false;
      lose(f);
    } else {
      f->rm.rollback();
      for (Instance* m : f->members) m->acknowledged = m->committed;  // undone on purpose
    }
    f->txn = Txn::kNone;
    f->txn_owner = 0;
  }
  std::set<File*> files;
  files.swap(c.txn_files);
  c.in_txn = false;
  for (File* f : files) release_file(f);
  return ok;
}

void Engine::flush(std::chrono::milliseconds age) {
  auto now = Clock::now();
  for (auto& [path, f] : files_) {
    if (f->txn == Txn::kBatch && now - f->batch_started >= age) commit_batch(f.get());
    f->rm.end_read();
  }
}

void Engine::shutdown() {
  for (auto& [id, c] : clients_)
    if (c.in_txn) end_transaction(c, false);
  for (auto& [path, f] : files_)
    if (f->txn == Txn::kBatch) f->rm.commit();
  instances_.clear();
  files_.clear();
  clients_.clear();
}

int Engine::begin_write(Instance* in) {
  File* f = in->file;
  if (in->mode == kReadOnly || !f->rm.writable()) return kAccessDenied;
  if (f->broken) return kIoError;
  if (f->txn == Txn::kProgram && f->txn_owner != in->client) return kFileInUse;
  Client& c = clients_[in->client];
  if (c.in_txn) {
    if (f->txn != Txn::kProgram) {
      if (f->txn == Txn::kBatch) commit_batch(f);
      if (!f->rm.begin(true)) { f->txn = Txn::kNone; return f->rm.in_use() ? kFileInUse : kIoError; }
      f->txn = Txn::kProgram;
      f->txn_owner = in->client;
      c.txn_files.insert(f);
    }
  } else if (in->mode == kAccelerated && f->txn == Txn::kNone) {
    if (!f->rm.begin()) return f->rm.in_use() ? kFileInUse : kIoError;
    f->txn = Txn::kBatch;
    f->batch_started = Clock::now();
  }
  return kOk;
}

// False when the commit that a normal-mode write ends failed: that write is
// lost with the batch it joined.
bool Engine::end_write(Instance* in) {
  File* f = in->file;
  if (f->txn == Txn::kBatch && in->mode != kAccelerated && !clients_[in->client].in_txn) commit_batch(f);
  return !f->broken;
}

namespace {
void drop_lock(Engine::File* f, int64_t position) {
  if (f->locks.erase(position)) f->rm.unlock_record(position);
}
}  // namespace

bool Engine::locked_by_other(Instance* in, int64_t position) {
  auto it = in->file->locks.find(position);
  return it != in->file->locks.end() && it->second != in;
}

int Engine::take_lock(Instance* in, int64_t position, int lock) {
  File* f = in->file;
  auto it = f->locks.find(position);
  if (it != f->locks.end() && it->second != in) {
    Instance* holder = it->second;
    bool wait = lock == 1 || lock == 3;
    // A program cannot wait on itself (another of its own position blocks).
    if (!wait || holder->client == in->client) return kRecordInUse;
    for (ClientId w = holder->client; w; w = clients_[w].waiting_for)
      if (w == in->client) return kDeadlock;
    clients_[in->client].waiting_for = holder->client;
    return kWouldWait;
  }
  // Held through another manager on the same store: that one cannot wake
  // our waiters, so a waiting request is answered as a non-waiting one.
  if (it == f->locks.end())
    if (int status = f->rm.lock_record(position)) return status;
  if (lock == 1 || lock == 2) {
    if (in->single_lock >= 0 && in->single_lock != position && !in->multi_locks.count(in->single_lock)) {
      drop_lock(f, in->single_lock);
      lock_generation_++;
    }
    in->single_lock = position;
  } else {
    in->multi_locks.insert(position);
  }
  f->locks[position] = in;
  return kOk;
}

void Engine::release_locks(Instance* in) {
  File* f = in->file;
  if (in->single_lock >= 0) drop_lock(f, in->single_lock);
  for (int64_t p : in->multi_locks) drop_lock(f, p);
  in->single_lock = -1;
  in->multi_locks.clear();
  lock_generation_++;
}

int Engine::unlock(Instance* in, const Request& req) {
  File* f = in->file;
  int k = req.key_number;
  if (k >= 0) {
    if (in->single_lock < 0) return kLockError;
    if (!in->multi_locks.count(in->single_lock)) drop_lock(f, in->single_lock);
    in->single_lock = -1;
  } else if (k == -1) {
    if (req.data_null || req.data_capacity < 4) return kDataBufferLength;
    std::string d = data_buffer(req);
    int64_t p = get32(reinterpret_cast<const uint8_t*>(d.data()));
    if (!in->multi_locks.erase(p)) return kLockError;
    if (in->single_lock != p) drop_lock(f, p);
  } else if (k == -2) {
    for (int64_t p : in->multi_locks)
      if (p != in->single_lock) drop_lock(f, p);
    in->multi_locks.clear();
  } else {
    return kLockError;
  }
  lock_generation_++;
  return kOk;
}

void Engine::deliver(Instance* in, int key, const Record& r, bool key_only, const Request& req, Reply& rep) {
  const FileSpec& spec = in->file->rm.spec();
  if (key >= 0 && !req.key_null) {
    const Key& k = spec.keys[size_t(key)];
    if (req.key_capacity >= k.length) extract_key(k, reinterpret_cast<const uint8_t*>(r.data.data()), rep.key);
  }
  if (key_only) return;
  size_t n = r.data.size() < req.data_capacity ? r.data.size() : req.data_capacity;
  rep.data.assign(r.data, 0, n);
  rep.data_length = static_cast<uint16_t>(n);
  if (n < r.data.size()) rep.status = kDataBufferLength;
}

namespace {
void place(Engine::Instance* in, const Key* key, int key_number, const Record& r, bool key_only);

// A read whose data buffer cannot hold the fixed part of a record gets no
// data at all (status 22), and its position does not move.
bool short_buffer(Engine::Instance* in, const Request& req, Reply& rep) {
  if (!req.data_null && req.data_capacity >= in->file->rm.spec().record_length) return false;
  rep.data.clear();
  rep.data_length = 0;
  return true;
}
}

int Engine::keyed(Instance* in, int base, bool key_only, int lock, const Request& req, Reply& rep) {
  File* f = in->file;
  const FileSpec& spec = f->rm.spec();
  int k = req.key_number;
  if (k < 0 || size_t(k) >= spec.keys.size()) return kInvalidKeyNumber;
  const Key& key = spec.keys[size_t(k)];
  if (req.key_null || req.key_capacity < key.length) return kKeyBufferTooShort;
  std::string value;
  int64_t position = 0;
  Find how = Find::kEqual;
  switch (base) {
    case kGetNext:
    case kGetPrevious:
      // Get Key goes to the next other value: duplicates of the value it
      // retrieved are skipped.
      if (key_only) how = base == kGetNext ? Find::kGreater : Find::kLess;
      else how = base == kGetNext ? Find::kNext : Find::kPrevious;
      if (!in->has_position) return kInvalidPositioning;
      if (in->key_path >= 0 && in->key_path != k) return kDifferentKeyNumber;
      if (in->key_path < 0) {
        Record here;
        if (f->rm.at(in->position, here) != kOk) return kInvalidPositioning;
        if (!encode_record_key(key, reinterpret_cast<const uint8_t*>(here.data.data()), value))
          return kInvalidPositioning;
      } else {
        if (in->key_null) return kInvalidPositioning;
        value = in->key_value;
      }
      position = in->position;
      break;
    case kGetFirst: how = Find::kFirst; break;
    case kGetLast: how = Find::kLast; break;
    default: {
      if (req.key.size() < key.length) return kKeyBufferTooShort;  // the value did not come along
      encode_buffer_key(key, reinterpret_cast<const uint8_t*>(req.key.data()), value);
      how = base == kGetEqual ? Find::kEqual
            : base == kGetGreater ? Find::kGreater
            : base == kGetGreaterOrEqual ? Find::kGreaterOrEqual
            : base == kGetLess ? Find::kLess : Find::kLessOrEqual;
    }
  }
  Record r;
  if (!lock && (how == Find::kNext || how == Find::kPrevious)) f->rm.next_may_read_ahead();
  int status = f->rm.find(k, how, value, position, r);
  if (status != kOk) return status;
  if (!key_only && short_buffer(in, req, rep)) return kDataBufferLength;
  if (lock) {
    status = take_lock(in, r.position, lock);
    if (status != kOk) return status;
  }
  place(in, &key, k, r, key_only);
  deliver(in, k, r, key_only, req, rep);
  return rep.status;
}

namespace {
void place(Engine::Instance* in, const Key* key, int key_number, const Record& r, bool key_only) {
  in->has_position = true;
  in->position = r.position;
  in->current = true;
  in->key_only = key_only;
  in->key_path = key ? key_number : -1;
  in->key_null = key ? !encode_record_key(*key, reinterpret_cast<const uint8_t*>(r.data.data()), in->key_value)
                     : false;
}
}  // namespace

int Engine::stepped(Instance* in, int base, int lock, const Request& req, Reply& rep) {
  Step how = base == kStepFirst ? Step::kFirst
             : base == kStepLast ? Step::kLast
             : base == kStepNext ? Step::kNext : Step::kPrevious;
  if ((how == Step::kNext || how == Step::kPrevious) && !in->has_position) return kInvalidPositioning;
  Record r;
  int status = in->file->rm.step(how, in->position, r);
  if (status != kOk) return status;
  if (short_buffer(in, req, rep)) return kDataBufferLength;
  if (lock) {
    status = take_lock(in, r.position, lock);
    if (status != kOk) return status;
  }
  place(in, nullptr, -1, r, false);
  deliver(in, -1, r, false, req, rep);
  return rep.status;
}

int Engine::direct(Instance* in, int lock, const Request& req, Reply& rep) {
  const FileSpec& spec = in->file->rm.spec();
  if (req.data_null || req.data_capacity < 4) return kDataBufferLength;
  int k = req.key_number;
  if (k >= 0 && size_t(k) >= spec.keys.size()) return kInvalidKeyNumber;
  std::string d = data_buffer(req);
  int64_t position = get32(reinterpret_cast<const uint8_t*>(d.data()));
  Record r;
  int status = in->file->rm.at(position, r);
  if (status != kOk) return status;
  if (short_buffer(in, req, rep)) return kDataBufferLength;
  if (lock) {
    status = take_lock(in, r.position, lock);
    if (status != kOk) return status;
  }
  const Key* key = k >= 0 ? &spec.keys[size_t(k)] : nullptr;
  place(in, key, k, r, false);
  deliver(in, key ? k : -1, r, false, req, rep);
  return rep.status;
}

int Engine::insert(Instance* in, const Request& req, Reply& rep) {
  File* f = in->file;
  const FileSpec& spec = f->rm.spec();
  if (req.data_null || req.data_capacity < spec.record_length) return kDataBufferLength;
  int k = req.key_number;
  if (!spec.keys.empty() && k != -1 && (k < 0 || size_t(k) >= spec.keys.size())) return kInvalidKeyNumber;
  std::string rec = data_buffer(req);
  if (!spec.variable()) rec.resize(spec.record_length);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(rec.data());
  bool assigned = false;
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    const Key& key = spec.keys[i];
    if (!key.autoincrement) continue;
    const Segment& s = key.segments[0];
    if (key_integer(s, bytes + s.position - 1) != 0) continue;
    Record top;
    bool descending = s.flags & kDescending;
    int st = f->rm.find(int(i), descending ? Find::kFirst : Find::kLast, {}, 0, top);
    if (st != kOk && st != kEndOfFile) return st;
    int64_t next = st == kOk ? key_integer(s, reinterpret_cast<const uint8_t*>(top.data.data()) + s.position - 1) + 1 : 1;
    store_integer(s, next, bytes + s.position - 1);
    assigned = true;
  }
  f->keys.resize(spec.keys.size());
  f->nulls.resize(spec.keys.size());
  for (size_t i = 0; i < spec.keys.size(); ++i) f->nulls[i] = !encode_record_key(spec.keys[i], bytes, f->keys[i]);
  int status = begin_write(in);
  if (status != kOk) return status;
  int64_t position = 0;
  status = f->rm.insert(rec, f->keys, f->nulls, position);
  if (status != kOk) return refused(in, status);
  if (!end_write(in)) return kIoError;
  acknowledge(in);
  if (k >= 0 && size_t(k) < spec.keys.size()) {
    in->has_position = true;
    in->position = position;
    in->current = true;
    in->key_only = false;
    in->key_path = k;
    in->key_null = f->nulls[size_t(k)];
    in->key_value = f->keys[size_t(k)];
    if (!req.key_null && req.key_capacity >= spec.keys[size_t(k)].length)
      extract_key(spec.keys[size_t(k)], bytes, rep.key);
  }
  if (assigned) rep.data = rec.substr(0, req.data_capacity);
  return kOk;
}

int Engine::update(Instance* in, const Request& req, Reply& rep) {
  File* f = in->file;
  const FileSpec& spec = f->rm.spec();
  if (!in->current || in->key_only) return kInvalidPositioning;
  if (in->key_path >= 0 && req.key_number >= 0 && req.key_number != in->key_path) return kDifferentKeyNumber;
  if (req.data_null || req.data_capacity < spec.record_length) return kDataBufferLength;
  if (locked_by_other(in, in->position)) return kRecordInUse;
  Record old;
  if (f->rm.at(in->position, old) != kOk) return kInvalidPositioning;
  std::string rec = data_buffer(req);
  if (!spec.variable()) rec.resize(spec.record_length);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(rec.data());
  const uint8_t* before = reinterpret_cast<const uint8_t*>(old.data.data());
  f->keys.resize(spec.keys.size());
  f->nulls.resize(spec.keys.size());
  std::string was;
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    f->nulls[i] = !encode_record_key(spec.keys[i], bytes, f->keys[i]);
    if (!spec.keys[i].modifiable) {
      bool was_null = !encode_record_key(spec.keys[i], before, was);
      if (was_null != bool(f->nulls[i]) || (!was_null && was != f->keys[i])) return kModifiableKey;
    }
  }
  int status = begin_write(in);
  if (status != kOk) return status;
  status = f->rm.update(in->position, rec, f->keys, f->nulls);
  if (status != kOk) return refused(in, status);
  if (!end_write(in)) return kIoError;
  acknowledge(in);
  if (in->key_path >= 0) {
    in->key_null = f->nulls[size_t(in->key_path)];
    in->key_value = f->keys[size_t(in->key_path)];
    const Key& key = spec.keys[size_t(in->key_path)];
    if (!req.key_null && req.key_capacity >= key.length) extract_key(key, bytes, rep.key);
  }
  if (in->single_lock == in->position) {
    if (!in->multi_locks.count(in->position)) drop_lock(f, in->position);
    in->single_lock = -1;
    lock_generation_++;
  }
  return kOk;
}

int Engine::remove(Instance* in, const Request& req) {
  File* f = in->file;
  if (!in->current || in->key_only) return kInvalidPositioning;
  if (in->key_path >= 0 && req.key_number >= 0 && req.key_number != in->key_path) return kDifferentKeyNumber;
  if (locked_by_other(in, in->position)) return kRecordInUse;
  int status = begin_write(in);
  if (status != kOk) return status;
  status = f->rm.remove(in->position);
  if (status != kOk) return refused(in, status);
  if (!end_write(in)) return kIoError;
  acknowledge(in);
  in->current = false;  // next/previous still go on from here
  if (in->single_lock == in->position) in->single_lock = -1;
  in->multi_locks.erase(in->position);
  drop_lock(f, in->position);
  lock_generation_++;
  return kOk;
}

int Engine::stat(Instance* in, const Request& req, Reply& rep) {
  StoreFile& rm = in->file->rm;
  const FileSpec& spec = rm.spec();
  std::vector<uint32_t> unique;
  for (size_t k = 0; k < spec.keys.size(); ++k) unique.push_back(uint32_t(rm.unique_values(int(k))));
  int64_t records = rm.count();
  if (records < 0) return kIoError;
  std::string bytes = stat_bytes(spec, uint32_t(records), unique);
  if (req.data_null || req.data_capacity < bytes.size()) return kDataBufferLength;
  rep.data = bytes;
  rep.data_length = static_cast<uint16_t>(bytes.size());
  return kOk;
}

}  // namespace btrieve
