// Connection: a program's connection to the resident manager, over its
// Unix-domain socket and, once connected, over the shared-memory channel the
// manager hands over on that socket; and the transport both ends share
// (futex wake and wait, the bounded spin, whole-buffer socket reads and writes).
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "btrieve/protocol.h"

namespace btrieve {

namespace {

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// How long a side spins for the other before it sleeps: long enough to
// cover one call of a program in a loop, short enough to cost nothing idle.
constexpr uint64_t kSpinNs = 200000;

}  // namespace

void futex_wake(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void futex_wait(std::atomic<uint32_t>* word, uint32_t expected, long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

uint32_t spin_while(const std::atomic<uint32_t>& word, uint32_t value) {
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

bool write_all(int fd, const void* buf, size_t n) {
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

bool read_all(int fd, void* buf, size_t n) {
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

bool Connection::open(bool shared) {
  close();
  refusal_.clear();
  std::string dir = runtime_dir();
  std::string path = dir + "/socket";
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) {
    refusal_ = "the record manager's socket path " + path + " is too long";
    return false;
  }
  refusal_ = dir_refusal(dir);
  if (!refusal_.empty()) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close();
    return false;
  }
  // The directory may have been swapped since it was looked at: who listens
  // is what decides.
  ucred cred{};
  socklen_t cred_length = sizeof cred;
  if (getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &cred_length) != 0) {
    refusal_ = "cannot tell who listens on " + path + " (" + std::strerror(errno) + "); nothing was sent to it";
    close();
    return false;
  }
  if (cred.uid != getuid()) {
    refusal_ = "the program listening on " + path + " runs as uid " + std::to_string(cred.uid) +
               ", not as this user (uid " + std::to_string(getuid()) + "); nothing was sent to it";
    close();
    return false;
  }
  char hello = shared ? kHelloShared : kHelloSocket;
  if (!write_all(fd_, &hello, 1)) {
    close();
    return false;
  }
  char answer = 0;
  msghdr msg{};
  iovec iov{&answer, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t got;
  do got = recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC);
  while (got < 0 && errno == EINTR);
  if (got != 1) {
    close();
    return false;
  }
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (answer == kHelloShared && c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
    int memfd;
    std::memcpy(&memfd, CMSG_DATA(c), sizeof memfd);
    void* m = mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
    ::close(memfd);
    if (m == MAP_FAILED) {
      close();
      return false;
    }
    channel_ = static_cast<Channel*>(m);
    seq_ = channel_->reply_seq.load();
  } else if (answer != kHelloSocket) {
    close();
    return false;
  }
  return true;
}

bool Connection::alive() {
  if (fd_ < 0) return false;
  if (peer_alive()) return true;
  close();
  return false;
}

bool Connection::wait_closed(int ms) {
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

void Connection::close() {
  if (channel_) munmap(channel_, kChannelSize);
  channel_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Connection::call(const Request& req, Reply& rep) {
  if (fd_ < 0) return false;
  frame_.clear();
  encode_request(req, frame_);
  bool ok = channel_ ? call_shared(req, rep) : call_socket(req, rep);
  if (!ok) close();
  return ok;
}

bool Connection::call_socket(const Request& req, Reply& rep) {
  if (!write_all(fd_, frame_.data(), frame_.size())) return false;
  uint32_t length = 0;
  if (!read_all(fd_, &length, 4) || length > kMaxReplyBody) return false;
  body_.resize(length);
  if (!read_all(fd_, body_.data(), length)) return false;
  return decode_reply(reinterpret_cast<const uint8_t*>(body_.data()), length, req, rep);
}

bool Connection::call_shared(const Request& req, Reply& rep) {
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

bool Connection::peer_alive() {
  char b;
  ssize_t r = recv(fd_, &b, 1, MSG_DONTWAIT | MSG_PEEK);
  return r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

}  // namespace btrieve
