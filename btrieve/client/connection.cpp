// Connection: a program's connection to the resident manager, over its
// Unix-domain socket and, once connected, over the shared-memory channel the
// manager hands over on that socket; and the transport both ends share
// (the bounded spin or yield, futex and socket wake-ups, whole-buffer socket reads and writes).
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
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


// How long a side spins for the other before it sleeps: long enough to
// cover one call of a program in a loop, short enough to cost nothing idle.
constexpr uint64_t kSpinNs = 200000;
// Spins between clock reads: a call answered within them (most are) reads
// no clock at all.
constexpr unsigned kSpinsPerClock = 64;

uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint32_t spin_while(const std::atomic<uint32_t>& word, uint32_t value) {
  uint64_t until = 0;
  for (unsigned i = 1;; ++i) {
    cpu_relax();
    uint32_t now = word.load(std::memory_order_acquire);
    if (now != value) return now;
    if (i % kSpinsPerClock == 0) {
      uint64_t t = monotonic_ns();
      if (until == 0) until = t + kSpinNs;
      else if (t > until) return now;
    }
  }
}

// On one processor the other side can only answer once this one gives the
// processor away: a yield hands it over with no futex on either side (the
// other side, yielding too, needs no wake). But a yield only reaches the
// tasks of this side's scheduling group (a program of another session than
// the manager's yields to nobody), and within the group the scheduler shares
// the processor fairly: once the other side has had its share, a yield comes
// straight back, and yielding on would burn this side's time for nothing
// (a call with real work behind it got slower that way). So a few yields,
// bounded in time as well, then the futex; a third process on the
// processor runs whenever it is runnable.
constexpr int kYields = 2;
constexpr uint64_t kYieldNs = 50000;

uint32_t yield_while(const std::atomic<uint32_t>& word, uint32_t value) {
  uint64_t until = monotonic_ns() + kYieldNs;
  uint32_t now = value;
  for (int i = 1;; ++i) {
    sched_yield();
    now = word.load(std::memory_order_acquire);
    // The clock only decides whether to yield again: an answer that came,
    // or a last yield, needs no reading of it.
    if (now != value || i == kYields || monotonic_ns() > until) return now;
  }
}

// The futex of a word in memory shared between processes (not private).
// Returns when woken, when the word no longer holds `value`, or at `until`
// (CLOCK_MONOTONIC); false at `until`.
bool futex_wait_until(const std::atomic<uint32_t>& word, uint32_t value, const timespec& until) {
  long r = syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_BITSET, value, &until, nullptr,
                   FUTEX_BITSET_MATCH_ANY);
  return !(r < 0 && errno == ETIMEDOUT);
}

void futex_wake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

void ring(int fd) {
  char bell = 'r';
  // A full socket is full of rings already: the other side will wake.
  (void)!send(fd, &bell, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Waits without a timer until the socket has bytes (rings) or is closed; eats
// the rings. False when the other side is gone.
bool await_ring(int fd) {
  char buf[64];
  for (;;) {
    ssize_t r = recv(fd, buf, sizeof buf, 0);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

namespace {
// Whether two whole cache lines differ: eight word compares in line, no call.
inline bool line_differs(const uint8_t* a, const uint8_t* b) {
  uint64_t diff = 0;
  for (int i = 0; i < 64; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    diff |= x ^ y;
  }
  return diff != 0;
}
}  // namespace

void store_changed(uint8_t* to, const uint8_t* from, size_t n) {
  while (n) {
    size_t line = 64 - (reinterpret_cast<uintptr_t>(to) & 63);
    if (line > n) line = n;
    bool differs = line == 64 ? line_differs(to, from) : std::memcmp(to, from, line) != 0;
    if (differs) std::memcpy(to, from, line);
    to += line;
    from += line;
    n -= line;
  }
}

// Spinning pays only while another processor can answer meanwhile: on one
// (a small machine, or `taskset` to one CPU) the spinner holds the very
// processor the other side needs, and every call costs a whole spin.
bool spin_pays() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
}

Wait wait_before_sleep() { return spin_pays() ? Wait::kSpin : Wait::kYield; }

// The order of the stores and loads (each side stores its own word, then
// loads the other's) makes sure that either the sleeper sees the new value
// before it sleeps, or the waker sees where it sleeps.
bool await_change(const std::atomic<uint32_t>& word, uint32_t value, std::atomic<uint32_t>& sleeping, int fd,
                  Wait wait, uint32_t& now) {
  now = word.load(std::memory_order_acquire);
  if (now != value) return true;
  if (wait == Wait::kSpin && (now = spin_while(word, value)) != value) return true;
  if (wait == Wait::kYield && (now = yield_while(word, value)) != value) return true;
  sleeping.store(kOnFutex, std::memory_order_seq_cst);
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_nsec += long(kFutexWaitMs) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  while ((now = word.load(std::memory_order_seq_cst)) == value && futex_wait_until(word, value, until)) {
  }
  if (now == value) {
    // A long wait (a slow call, an idle program): on the socket, where a
    // side that is gone shows at once.
    sleeping.store(kOnSocket, std::memory_order_seq_cst);
    while ((now = word.load(std::memory_order_seq_cst)) == value) {
      if (!await_ring(fd)) {
        now = word.load(std::memory_order_seq_cst);
        sleeping.store(kAwake, std::memory_order_seq_cst);
        return now != value;
      }
    }
  }
  sleeping.store(kAwake, std::memory_order_seq_cst);
  return true;
}

void wake_other(std::atomic<uint32_t>& word, const std::atomic<uint32_t>& sleeping, int fd) {
  uint32_t where = sleeping.load(std::memory_order_seq_cst);
  if (where == kOnFutex) futex_wake(word);
  else if (where == kOnSocket) ring(fd);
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
  turned_away_ = false;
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
  // A manager that turns this program away may answer and close before the
  // hello arrives: its answer is read all the same.
  char hello = shared ? kHelloShared : kHelloSocket;
  (void)!write_all(fd_, &hello, 1);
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
    // A channel shorter than its layout would fault on first use.
    struct stat st {};
    void* m = fstat(memfd, &st) == 0 && size_t(st.st_size) >= kChannelSize
                  ? mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0)
                  : MAP_FAILED;
    ::close(memfd);
    if (m == MAP_FAILED) {
      close();
      return false;
    }
    channel_ = static_cast<Channel*>(m);
    seq_ = channel_->reply_seq.load();
    wait_ = wait_before_sleep();
  } else if (answer == kAnswerFull || answer == kAnswerNoRoom) {
    turned_away_ = true;
    refusal_ = answer == kAnswerFull
                   ? "the record manager at " + path + " already serves " + std::to_string(kMaxConnections) +
                         " programs, as many as it takes; try again when one has ended"
                   : "the record manager at " + path +
                         " is out of file descriptors or threads and takes no new program now; try again later";
    close();
    return false;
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

bool Connection::call(const Request& req, ReplyView& rep) {
  if (fd_ < 0) return false;
  bool ok = channel_ ? call_shared(req, rep) : call_socket(req, rep);
  if (!ok) close();
  return ok;
}

bool Connection::call(const Request& req, Reply& rep) {
  ReplyView view;
  if (!call(req, view)) return false;
  take_reply(view, rep);
  return true;
}

bool Connection::call_socket(const Request& req, ReplyView& rep) {
  frame_.clear();
  encode_request(req, frame_);
  if (!write_all(fd_, frame_.data(), frame_.size())) return false;
  uint32_t length = 0;
  if (!read_all(fd_, &length, 4) || length > kMaxReplyBody) return false;
  body_.resize(length);
  if (!read_all(fd_, body_.data(), length)) return false;
  return decode_reply(reinterpret_cast<const uint8_t*>(body_.data()), length, req, rep);
}

bool Connection::call_shared(const Request& req, ReplyView& rep) {
  Channel* ch = channel_;
  size_t body = request_body_size(req);
  if (body > kMaxRequestBody) return false;
  if (wait_ == Wait::kYield) {
    // One processor: no other cache holds the channel's lines, so sparing
    // the unchanged ones saves nothing; the frame goes straight in.
    encode_request_body(req, ch->request);
  } else {
    frame_.resize(body);
    encode_request_body(req, reinterpret_cast<uint8_t*>(frame_.data()));
    store_changed(ch->request, reinterpret_cast<const uint8_t*>(frame_.data()), body);
  }
  ch->request_length = static_cast<uint32_t>(body);
  uint32_t seq = ++seq_;
  ch->request_seq.store(seq, std::memory_order_seq_cst);
  wake_other(ch->request_seq, ch->server_sleeping, fd_);
  uint32_t now = seq - 1;
  // A manager that answered and then ended (a stop) closes the socket right
  // behind its answer: the answer still counts.
  while (now != seq)
    if (!await_change(ch->reply_seq, now, ch->client_sleeping, fd_, wait_, now)) return false;
  uint32_t length = ch->reply_length;
  if (length > kMaxReplyBody) return false;
  return decode_reply(ch->reply, length, req, rep);
}

// Rings left over from calls that ended before the ring came are eaten; only
// an end of file or an error says the manager is gone.
bool Connection::peer_alive() {
  char buf[64];
  for (;;) {
    ssize_t r = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (r > 0) continue;
    if (r == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace btrieve
