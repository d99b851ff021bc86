// The record manager's wire: how one call (a parameter block with its
// buffers and position block) travels from a program to the resident
// `btrieve` and back. Header-only, so that platform's hand-over and butil
// speak it without linking the storage.
//
// Exports: the socket location (runtime_dir, socket_path), the frame layout
// (encode_request/decode_request, encode_reply/decode_reply) and a small
// client (Connection) that reaches the manager over its Unix-domain socket
// and, once connected, over a shared-memory channel handed over on that socket.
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
// refuses a frame whose lengths disagree.
#pragma once
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace btrieve {

constexpr size_t kPositionSize = 128;
constexpr size_t kMaxKeyBuffer = 255;
constexpr size_t kMaxDirectory = 4096;
constexpr size_t kRequestHead = 16 + kPositionSize;
constexpr size_t kReplyHead = 8 + kPositionSize;
constexpr size_t kMaxRequestBody = kRequestHead + 65535 + kMaxKeyBuffer + kMaxDirectory;
constexpr size_t kMaxReplyBody = kReplyHead + 65535 + kMaxKeyBuffer;

enum RequestFlags : uint8_t { kDataNull = 1, kKeyNull = 2 };

// The directory that holds the socket: $XDG_RUNTIME_DIR/btrieve, or
// /tmp/btrieve-UID when no runtime directory is set.
inline std::string runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return std::string(xdg) + "/btrieve";
  return "/tmp/btrieve-" + std::to_string(getuid());
}
inline std::string socket_path() { return runtime_dir() + "/socket"; }

// True when `dir` is a real directory (not a link) of ours with mode 0700.
inline bool private_dir_ok(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
}

inline void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
inline void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
inline uint16_t get16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline uint32_t get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// Whether an operation reads its data buffer (the others only fill it, so a
// client sends just the buffer's capacity).
inline bool reads_data(int operation) {
  int base = operation % 100;
  return base == 0 || base == 2 || base == 3 || base == 14 || base == 23 || base == 27;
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

// Appends the frame (with its length word) to `out`.
inline void encode_request(const Request& r, std::string& out) {
  size_t body = kRequestHead + r.data.size() + r.key.size() + r.directory.size();
  put32(out, static_cast<uint32_t>(body));
  put16(out, r.operation);
  out.push_back(static_cast<char>(r.key_number));
  out.push_back(static_cast<char>((r.data_null ? kDataNull : 0) | (r.key_null ? kKeyNull : 0)));
  put16(out, r.data_capacity);
  put16(out, static_cast<uint16_t>(r.data.size()));
  put16(out, r.key_capacity);
  put16(out, static_cast<uint16_t>(r.key.size()));
  put16(out, static_cast<uint16_t>(r.directory.size()));
  put16(out, 0);  // reserved
  out.append(reinterpret_cast<const char*>(r.position), kPositionSize);
  out += r.data;
  out += r.key;
  out += r.directory;
}

// Pre: `body` is the frame without its length word. False when it does not fit.
inline bool decode_request(const uint8_t* body, size_t length, Request& r) {
  if (length < kRequestHead || length > kMaxRequestBody) return false;
  r.operation = get16(body);
  r.key_number = static_cast<int8_t>(body[2]);
  r.data_null = (body[3] & kDataNull) != 0;
  r.key_null = (body[3] & kKeyNull) != 0;
  r.data_capacity = get16(body + 4);
  size_t data_sent = get16(body + 6);
  r.key_capacity = get16(body + 8);
  size_t key_sent = get16(body + 10);
  size_t dir_length = get16(body + 12);
  if (body[3] & ~(kDataNull | kKeyNull)) return false;
  if (body[14] || body[15]) return false;
  if (data_sent > r.data_capacity || key_sent > r.key_capacity) return false;
  if (r.key_capacity > kMaxKeyBuffer || dir_length > kMaxDirectory) return false;
  if ((r.data_null && r.data_capacity) || (r.key_null && r.key_capacity)) return false;
  if (kRequestHead + data_sent + key_sent + dir_length != length) return false;
  std::memcpy(r.position, body + 16, kPositionSize);
  const char* p = reinterpret_cast<const char*>(body + kRequestHead);
  r.data.assign(p, data_sent);
  r.key.assign(p + data_sent, key_sent);
  r.directory.assign(p + data_sent + key_sent, dir_length);
  return true;
}

inline void encode_reply(const Reply& r, std::string& out) {
  size_t body = kReplyHead + r.data.size() + r.key.size();
  put32(out, static_cast<uint32_t>(body));
  put16(out, static_cast<uint16_t>(r.status));
  put16(out, r.data_length);
  put16(out, static_cast<uint16_t>(r.data.size()));
  put16(out, static_cast<uint16_t>(r.key.size()));
  out.append(reinterpret_cast<const char*>(r.position), kPositionSize);
  out += r.data;
  out += r.key;
}

// Pre: `body` is the frame without its length word. False when it does not fit
// the buffers the request named.
inline bool decode_reply(const uint8_t* body, size_t length, const Request& sent, Reply& r) {
  if (length < kReplyHead || length > kMaxReplyBody) return false;
  r.status = static_cast<int16_t>(get16(body));
  r.data_length = get16(body + 2);
  size_t data_bytes = get16(body + 4);
  size_t key_bytes = get16(body + 6);
  if (data_bytes > sent.data_capacity || key_bytes > sent.key_capacity) return false;
  if (kReplyHead + data_bytes + key_bytes != length) return false;
  std::memcpy(r.position, body + 8, kPositionSize);
  const char* p = reinterpret_cast<const char*>(body + kReplyHead);
  r.data.assign(p, data_bytes);
  r.key.assign(p + data_bytes, key_bytes);
  return true;
}

// ---- shared-memory channel -------------------------------------------------
// After the socket handshake the manager may hand the client a memory file
// holding one Channel. A call then is: the client writes its request frame
// into `request`, bumps `request_seq`; the manager copies it out, answers into
// `reply` and sets `reply_seq` to the same number. Both sides spin briefly and
// then sleep on the sequence word (futex), so a burst of calls costs no system
// call while an idle program costs no processor.
struct Channel {
  std::atomic<uint32_t> request_seq;
  std::atomic<uint32_t> reply_seq;
  std::atomic<uint32_t> server_sleeping;
  std::atomic<uint32_t> client_sleeping;
  uint32_t request_length;
  uint32_t reply_length;
  uint8_t request[kMaxRequestBody];
  uint8_t reply[kMaxReplyBody];
};
constexpr size_t kChannelSize = (sizeof(Channel) + 4095) & ~size_t(4095);
constexpr char kHelloShared = 'S';  // client asks for a channel
constexpr char kHelloSocket = 'P';  // client stays on the socket

inline void futex_wake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
// Sleeps while *word == expected, at most `ms` milliseconds.
inline void futex_wait(std::atomic<uint32_t>* word, uint32_t expected, long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
inline uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}
// How long a side spins for the other before it sleeps: long enough to
// cover one call of a program in a loop, short enough to cost nothing idle.
constexpr uint64_t kSpinNs = 200000;

// Spins until *word != value or the spin time is up; returns the last value read.
inline uint32_t spin_while(const std::atomic<uint32_t>& word, uint32_t value) {
  uint32_t now = word.load(std::memory_order_acquire);
  if (now != value) return now;
  uint64_t until = monotonic_ns() + kSpinNs;
  for (unsigned i = 1;; ++i) {
    cpu_relax();
    now = word.load(std::memory_order_acquire);
    if (now != value) return now;
    if ((i & 63) == 0 && monotonic_ns() > until) return now;
  }
}

inline bool write_all(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}
inline bool read_all(int fd, void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// A program's connection to the manager.
class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { close(); }

  // Connects (and asks for a shared channel when `shared`). False when the
  // manager is not loaded.
  bool open(bool shared = true) {
    close();
    std::string path = socket_path();
    sockaddr_un addr{};
    if (path.size() >= sizeof(addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      close();
      return false;
    }
    char hello = shared ? kHelloShared : kHelloSocket;
    if (!write_all(fd_, &hello, 1)) { close(); return false; }
    char answer = 0;
    msghdr msg{};
    iovec iov{&answer, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do got = recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC); while (got < 0 && errno == EINTR);
    if (got != 1) { close(); return false; }
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    if (answer == kHelloShared && c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int memfd;
      std::memcpy(&memfd, CMSG_DATA(c), sizeof memfd);
      void* m = mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
      ::close(memfd);
      if (m == MAP_FAILED) { close(); return false; }
      channel_ = static_cast<Channel*>(m);
      seq_ = channel_->reply_seq.load();
    } else if (answer != kHelloSocket) {
      close();
      return false;
    }
    return true;
  }

  bool is_open() const { return fd_ >= 0; }

  // True while the manager at the other end is still there (one system call;
  // between calls nothing is ever waiting to be read on the socket).
  bool alive() {
    if (fd_ < 0) return false;
    if (peer_alive()) return true;
    close();
    return false;
  }

  // Waits (at most `ms`) until the manager closes the connection, as it does
  // when it ends after a stop. True when it did.
  bool wait_closed(int ms) {
    for (int waited = 0; fd_ >= 0 && waited < ms; waited += 10) {
      char b;
      ssize_t r = recv(fd_, &b, 1, MSG_DONTWAIT);
      if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close();
        return true;
      }
      usleep(10000);
    }
    return fd_ < 0;
  }

  void close() {
    if (channel_) munmap(channel_, kChannelSize);
    channel_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // One call. False when the manager went away (the connection is closed).
  bool call(const Request& req, Reply& rep) {
    if (fd_ < 0) return false;
    frame_.clear();
    encode_request(req, frame_);
    bool ok = channel_ ? call_shared(req, rep) : call_socket(req, rep);
    if (!ok) close();
    return ok;
  }

 private:
  bool call_socket(const Request& req, Reply& rep) {
    if (!write_all(fd_, frame_.data(), frame_.size())) return false;
    uint32_t length = 0;
    if (!read_all(fd_, &length, 4) || length > kMaxReplyBody) return false;
    body_.resize(length);
    if (!read_all(fd_, body_.data(), length)) return false;
    return decode_reply(reinterpret_cast<const uint8_t*>(body_.data()), length, req, rep);
  }

  bool call_shared(const Request& req, Reply& rep) {
    Channel* ch = channel_;
    uint32_t body = static_cast<uint32_t>(frame_.size() - 4);
    std::memcpy(ch->request, frame_.data() + 4, body);
    ch->request_length = body;
    uint32_t seq = ++seq_;
    ch->request_seq.store(seq, std::memory_order_seq_cst);
    if (ch->server_sleeping.load(std::memory_order_seq_cst)) futex_wake(&ch->request_seq);
    while (spin_while(ch->reply_seq, seq - 1) != seq) {
      ch->client_sleeping.store(1, std::memory_order_seq_cst);
      if (ch->reply_seq.load(std::memory_order_seq_cst) != seq) {
        futex_wait(&ch->reply_seq, seq - 1, 200);
        if (ch->reply_seq.load(std::memory_order_acquire) != seq && !peer_alive()) {
          ch->client_sleeping.store(0);
          return false;
        }
      }
      ch->client_sleeping.store(0, std::memory_order_seq_cst);
    }
    uint32_t length = ch->reply_length;
    if (length > kMaxReplyBody) return false;
    return decode_reply(ch->reply, length, req, rep);
  }

  bool peer_alive() {
    char b;
    ssize_t r = recv(fd_, &b, 1, MSG_DONTWAIT | MSG_PEEK);
    return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }

  int fd_ = -1;
  Channel* channel_ = nullptr;
  uint32_t seq_ = 0;
  std::string frame_;
  std::string body_;
};

}  // namespace btrieve
