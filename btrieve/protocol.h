// The record manager's protocol: how one call (a parameter block with its
// buffers and position block) travels from a program to the resident
// `btrieve` and back, and the client that carries it. Both ends include this
// header; the client and the frame code are compiled once, in the library
// `btrieve_client` (btrieve/client/), which the platform hand-over, butil and
// the manager link.
//
// Frames are host byte order (both ends run on one machine):
//   request: u32 body length, then
//     u16 operation, i8 key number, u8 flags (1: data buffer null, 2: key buffer null),
//     u16 data buffer capacity, u16 data bytes sent, u16 key buffer capacity,
//     u16 key bytes sent, u16 directory length, u16 reserved (0), 128 bytes position block,
//     data bytes, key bytes, the calling program's current directory
//   reply: u32 body length, then
//     i16 status, u16 data length, u16 data bytes, u16 key bytes,
//     128 bytes position block, data bytes, key bytes
// A sender never sends more bytes than the capacity it names; a receiver
// refuses a frame whose lengths disagree. A new field goes behind the fixed
// head (raising kRequestHead / kReplyHead on both sides at once), never into
// the reserved word, which receivers require to be 0.
#pragma once
#include <atomic>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>

namespace btrieve {

// Operation codes (before the +50 get-key and the +100..+400 lock biases).
enum Op : int {
  kOpen = 0, kClose = 1, kInsert = 2, kUpdate = 3, kDelete = 4,
  kGetEqual = 5, kGetNext = 6, kGetPrevious = 7, kGetGreater = 8, kGetGreaterOrEqual = 9,
  kGetLess = 10, kGetLessOrEqual = 11, kGetFirst = 12, kGetLast = 13,
  kCreate = 14, kStat = 15, kBeginTransaction = 19, kEndTransaction = 20,
  kAbortTransaction = 21, kGetPosition = 22, kGetDirect = 23, kStepNext = 24, kStop = 25,
  kVersion = 26, kUnlock = 27, kReset = 28, kStepFirst = 33, kStepLast = 34,
  kStepPrevious = 35, kGetKeyBias = 50,
};

// Statuses.
enum Status : int16_t {
  kOk = 0, kInvalidOperation = 1, kIoError = 2, kFileNotOpen = 3, kKeyNotFound = 4,
  kDuplicateKey = 5, kInvalidKeyNumber = 6, kDifferentKeyNumber = 7, kInvalidPositioning = 8,
  kEndOfFile = 9, kModifiableKey = 10, kInvalidFileName = 11, kFileNotFound = 12,
  kInactive = 20, kKeyBufferTooShort = 21, kDataBufferLength = 22, kPageSize = 24,
  kCreateIoError = 25, kNumberOfKeys = 26, kInvalidKeyPosition = 27, kInvalidRecordLength = 28,
  kInvalidKeyLength = 29, kNotOurFile = 30, kTransactionActive = 37, kNoTransaction = 39,
  kInvalidRecordAddress = 43, kAccessDenied = 46, kFileExists = 59, kDeadlock = 78, kLockError = 81,
  kRecordInUse = 84, kFileInUse = 85, kIncompatibleMode = 88,
};

constexpr size_t kPositionSize = 128;
constexpr size_t kMaxKeyBuffer = 255;
constexpr size_t kMaxDirectory = 4096;
constexpr size_t kRequestHead = 16 + kPositionSize;
constexpr size_t kReplyHead = 8 + kPositionSize;
constexpr size_t kMaxRequestBody = kRequestHead + 65535 + kMaxKeyBuffer + kMaxDirectory;
constexpr size_t kMaxReplyBody = kReplyHead + 65535 + kMaxKeyBuffer;

enum RequestFlags : uint8_t { kDataNull = 1, kKeyNull = 2 };

// Words in host order, as frames and data buffers carry them.
inline void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
inline void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
inline uint16_t get16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// Whether an operation reads its data buffer (the others only fill it, so a
// client sends just the buffer's capacity).
inline bool reads_data(int operation) {
  int base = operation % 100;
  return base == kOpen || base == kInsert || base == kUpdate || base == kCreate || base == kGetDirect ||
         base == kUnlock;
}
// Whether an operation names a file relative to the program's directory.
inline bool sends_directory(int operation) {
  int base = operation % 100;
  return base == kOpen || base == kCreate;
}

// One call as it travels to the manager.
struct Request {
  uint16_t operation = 0;
  int8_t key_number = 0;
  bool data_null = true;
  bool key_null = true;
  uint16_t data_capacity = 0;
  uint16_t key_capacity = 0;
  std::string data;  // the bytes sent (at most data_capacity)
  std::string key;   // the bytes sent (at most key_capacity)
  std::string directory;
  uint8_t position[kPositionSize] = {};
};

// The answer.
struct Reply {
  int16_t status = 0;
  uint16_t data_length = 0;
  std::string data;  // written into the data buffer (never beyond its capacity)
  std::string key;   // written into the key buffer (never beyond its capacity)
  uint8_t position[kPositionSize] = {};
};

// frame.cpp. Appends the frame (with its length word) to `out`.
void encode_request(const Request& r, std::string& out);
// The length of the frame's body (without its length word), and the body
// written at `body`, which has room for kMaxRequestBody / kMaxReplyBody.
size_t request_body_size(const Request& r);
void encode_request_body(const Request& r, uint8_t* body);
size_t reply_body_size(const Reply& r);
void encode_reply_body(const Reply& r, uint8_t* body);
// Pre: `body` is the frame without its length word. False when it does not fit.
bool decode_request(const uint8_t* body, size_t length, Request& r);
void encode_reply(const Reply& r, std::string& out);
// Pre: `body` is the frame without its length word. False when it does not fit
// the buffers the request named.
bool decode_reply(const uint8_t* body, size_t length, const Request& sent, Reply& r);
// A reply read where it lies, with the same checks: its data, key and
// position block point into the frame and hold only until the next call.
struct ReplyView {
  int16_t status = 0;
  uint16_t data_length = 0;
  const uint8_t* data = nullptr;
  size_t data_bytes = 0;
  const uint8_t* key = nullptr;
  size_t key_bytes = 0;
  const uint8_t* position = nullptr;
};
bool decode_reply(const uint8_t* body, size_t length, const Request& sent, ReplyView& r);
// Copies what a view shows into a Reply of its own.
void take_reply(const ReplyView& view, Reply& r);

// ---- shared-memory channel -------------------------------------------------
// After the socket handshake the manager may hand the client a memory file
// holding one Channel, sealed against shrinking and growing so that no
// program can pull the pages from under the manager. A call then is: the
// client writes its request frame into `request`, bumps `request_seq`; the
// manager copies it out, answers into `reply` and sets `reply_seq` to the
// same number. Each side writes only its own half, and each half starts on a
// cache line of its own, so a call moves only the lines of a frame that
// changed (store_changed) and no line is fought over by both processors.
//
// A side waiting for the other spins where another processor can answer
// meanwhile, or else yields its one processor to the other side a couple of
// times, then sleeps on the futex of the other side's sequence word for at
// most kFutexWaitMs, then on the socket without a timer, which also tells it
// at once when the other side is gone. Its `sleeping` word says where it
// sleeps, so the other side wakes it there (a futex wake or one byte on the
// socket). A burst of calls on several processors costs no system call; on
// one processor a call costs a yield a side where the scheduler lets the
// other side run at once, else one futex wake and one wait a side; an idle
// program costs nothing. The manager trusts nothing it reads from a
// channel: it copies the request out before it checks it, and a futex word
// can do no more than wake it early.
enum Sleeping : uint32_t { kAwake = 0, kOnFutex = 1, kOnSocket = 2 };
constexpr int kFutexWaitMs = 10;
struct Channel {
  // The client's half.
  alignas(64) std::atomic<uint32_t> request_seq;
  std::atomic<uint32_t> client_sleeping;
  uint32_t request_length;
  uint8_t request[kMaxRequestBody];
  // The manager's half.
  alignas(64) std::atomic<uint32_t> reply_seq;
  std::atomic<uint32_t> server_sleeping;
  uint32_t reply_length;
  uint8_t reply[kMaxReplyBody];
};
constexpr size_t kChannelSize = (sizeof(Channel) + 4095) & ~size_t(4095);

// The handshake: the client sends one byte, the manager answers one byte
// (with the channel's memory file when it answers kHelloShared).
// A client of the earlier channel layout asks with 'S' and is served on the
// socket.
constexpr char kHelloShared = 'C';   // client asks for a channel; manager: here it is
constexpr char kHelloSocket = 'P';   // client stays on the socket; manager: so be it
constexpr char kAnswerFull = 'B';    // manager: it serves kMaxConnections programs already
constexpr char kAnswerNoRoom = 'R';  // manager: out of descriptors or threads for now
constexpr int kMaxConnections = 256;
// A program that has begun a frame (or connected) must send the rest within
// this time, or the manager drops the connection.
constexpr int kFrameTimeoutMs = 5000;

// ---- transport (connection.cpp) --------------------------------------------
// Whether a side should spin for the other at all: only when this process
// may run on more than one processor (its affinity, as `taskset` sets it).
bool spin_pays();
// How a side waits before it sleeps: spinning where another processor can
// answer meanwhile, else yielding the one processor to the other side; both
// bounded in time (kNone: straight to the futex).
enum class Wait { kNone, kSpin, kYield };
Wait wait_before_sleep();
// Waits until `word` != `value` (the other side's sequence word), as the
// channel's comment says, with `sleeping` this side's word; returns the new
// value in `now`. False when the other side is gone (the socket closed or
// failed) and the word still holds `value`.
bool await_change(const std::atomic<uint32_t>& word, uint32_t value, std::atomic<uint32_t>& sleeping, int fd,
                  Wait wait, uint32_t& now);
// After storing a new value into `word`: wakes the other side where its
// `sleeping` word says it sleeps.
void wake_other(std::atomic<uint32_t>& word, const std::atomic<uint32_t>& sleeping, int fd);
// Copies `n` bytes into the channel, leaving alone each cache line that
// already holds them: a line not written stays in the other processor's
// cache, so what a call repeats (the position block, most of the head)
// costs no transfer.
void store_changed(uint8_t* to, const uint8_t* from, size_t n);
bool write_all(int fd, const void* buf, size_t n);
bool read_all(int fd, void* buf, size_t n);

// ---- where the manager listens (runtime.cpp) -------------------------------
// The directory that holds the socket, one rule for every program of a user:
// $XDG_RUNTIME_DIR/btrieve when that variable names an absolute path; else
// /run/user/UID/btrieve when /run/user/UID is the user's own directory with
// mode 0700 (a login session's, seen from cron or su as well); else
// /tmp/btrieve-UID.
std::string runtime_dir();
// The same rule for a given environment value, base of the session
// directories (/run/user) and user.
std::string runtime_dir_for(const char* xdg, const std::string& run_user, unsigned uid);
std::string socket_path();
// True when `dir` is a real directory (not a link) of ours with mode 0700.
bool private_dir_ok(const std::string& dir);
// Empty when `dir` is missing or is ours, private and no link; otherwise a
// sentence naming it and saying what is wrong.
std::string dir_refusal(const std::string& dir);

// A program's connection to the manager.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  // Connects (and asks for a shared channel when `shared`). False when the
  // manager is not loaded, or when it cannot be trusted or does not take
  // this program: then refusal() says why, naming the directory, and
  // nothing was sent. A directory or a listener that is not this user's own
  // is refused before a byte is written.
  bool open(bool shared = true);
  const std::string& refusal() const { return refusal_; }
  // After a refusal: true when it came from this user's own manager, which
  // is loaded but takes no more programs now.
  bool turned_away() const { return turned_away_; }
  bool is_open() const { return fd_ >= 0; }
  // True while the manager at the other end is still there (one system call;
  // between calls only leftover rings can be waiting on the socket).
  bool alive();
  // Waits (at most `ms`) until the manager closes the connection, as it does
  // when it ends after a stop. True when it did.
  bool wait_closed(int ms);
  void close();
  // One call. False when the manager went away (the connection is closed).
  bool call(const Request& req, Reply& rep);
  // The same, the answer read in place (valid until the next call).
  bool call(const Request& req, ReplyView& rep);

 private:
  bool call_socket(const Request& req, ReplyView& rep);
  bool call_shared(const Request& req, ReplyView& rep);
  bool peer_alive();

  int fd_ = -1;
  Channel* channel_ = nullptr;
  uint32_t seq_ = 0;
  Wait wait_ = Wait::kNone;
  std::string frame_;
  std::string body_;
  std::string refusal_;
  bool turned_away_ = false;
};

}  // namespace btrieve
