// serve: the resident record manager. It makes its private runtime
// directory (mode 0700; see runtime_dir), takes the directory's lock file so
// only one manager runs per user, writes its process number to `pid`, and
// listens on `socket`. Each program that connects (its user id checked with
// SO_PEERCRED: only our own) gets a thread that reads its calls, over the
// socket or the sealed shared-memory channel it asked for, and runs them one
// at a time under the one engine lock, so calls are answered in the order
// they arrive. The main thread commits accelerated batches and ends the
// manager on stop, on SIGTERM/SIGINT/SIGHUP or when its socket is removed,
// committing and closing every file.
//
// No program can stop or stall it for the others: an idle program's thread
// waits on its socket without a timer; a frame (or the handshake) begun must
// be finished within kFrameTimeoutMs; at most kMaxConnections programs are
// served and the next one is told so; out of descriptors, the accept loop
// refuses the waiting program with a spare descriptor and pauses listening
// instead of spinning, while the connected programs go on being served.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "btrieve/engine.h"
#include "btrieve/server.h"

namespace btrieve {

namespace {

constexpr char kClientThreadName[] = "btrieve-client";

struct Shared {
  std::mutex mutex;
  std::condition_variable released;
  Engine engine;
  int stop_pipe[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::atomic<int> connections{0};
  std::string socket_path, pid_path;
};

int64_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Commits and closes every file and takes the manager off the socket. Pre:
// the engine lock is held.
void shut_down(Shared& s) {
  if (s.stopping.exchange(true)) return;
  s.engine.shutdown();
  unlink(s.socket_path.c_str());
  unlink(s.pid_path.c_str());
}

// Tells the loader how the start went ("1", "A" or "E" and why); in the
// foreground there is no loader, and a failure goes to the log.
void report(int fd, const std::string& text) {
  if (fd >= 0) (void)!write(fd, text.data(), text.size());
  else if (text[0] == 'E') log_line(LogLevel::kError, "the record manager could not be loaded: %s", text.c_str() + 1);
}

bool peer_gone(int fd) {
  char b;
  ssize_t r = recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// Reads exactly `n` bytes unless `deadline_ms` passes first (then false, as
// for a closed connection): a program that began a frame must finish it.
bool read_by(int fd, void* buf, size_t n, int64_t deadline_ms) {
  char* p = static_cast<char*>(buf);
  while (n) {
    ssize_t r = recv(fd, p, n, MSG_DONTWAIT);  // what has come costs no wait
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return false;
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, int(left)) == 0) return false;
  }
  return true;
}

// The answer to a frame that does not decode: status 1, the position block
// given back as it came (when the frame reaches that far), nothing else.
void refuse(const std::string& body, Reply& rep) {
  rep = Reply{};
  rep.status = kInvalidOperation;
  if (body.size() >= kRequestHead)
    std::memcpy(rep.position, body.data() + kRequestHead - kPositionSize, kPositionSize);
}

// Turns a program away with a one-byte answer that its client puts in words.
void turn_away(int fd, char answer) {
  (void)!send(fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  char buf[16];
  while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
  close(fd);
}

// Runs one call, waiting for a record lock when the call asks to wait.
void run_call(Shared& s, ClientId id, int fd, const Request& req, Reply& rep) {
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.stopping) {
    rep = Reply{};
    std::memcpy(rep.position, req.position, kPositionSize);
    rep.data_length = req.data_capacity;
    rep.status = kInactive;
    return;
  }
  for (;;) {
    uint64_t before = s.engine.lock_generation();
    s.engine.execute(id, req, rep);
    if (s.engine.lock_generation() != before) s.released.notify_all();
    if (s.engine.stop_requested()) shut_down(s);
    if (rep.status != kWouldWait) break;
    if (s.stopping) {
      rep.status = kInactive;
      return;
    }
    while (s.engine.lock_generation() == before && !s.stopping) {
      s.released.wait_for(lock, std::chrono::milliseconds(200));
      if (peer_gone(fd)) {
        rep.status = kRecordInUse;
        return;
      }
    }
  }
}

// A stop is answered once every file is committed and closed; then the main
// thread ends the manager.
void after_call(Shared& s) {
  if (s.stopping) {
    char b = 's';
    (void)!write(s.stop_pipe[1], &b, 1);
  }
}

void serve_socket(Shared& s, ClientId id, int fd) {
  std::string body, out;
  Request req;
  Reply rep;
  for (;;) {
    // Between calls the thread sleeps in recv, without a timer; once a
    // frame has begun, the rest must come in time.
    uint32_t length = 0;
    ssize_t got;
    do got = recv(fd, &length, 4, 0);
    while (got < 0 && errno == EINTR);
    if (got <= 0) break;
    int64_t deadline = monotonic_ms() + kFrameTimeoutMs;
    if (got < 4 && !read_by(fd, reinterpret_cast<char*>(&length) + got, size_t(4 - got), deadline)) break;
    if (length > kMaxRequestBody) break;
    body.resize(length);
    if (!read_by(fd, body.data(), length, deadline)) break;
    if (decode_request(reinterpret_cast<const uint8_t*>(body.data()), length, req)) run_call(s, id, fd, req, rep);
    else refuse(body, rep);
    out.clear();
    encode_reply(rep, out);
    if (!write_all(fd, out.data(), out.size())) break;
    after_call(s);
  }
}

void serve_shared(Shared& s, ClientId id, int fd, Channel* ch) {
  std::string body;
  // The reply is built here, then only its changed lines go to the channel.
  // Never zeroed: a call writes just the bytes of its reply.
  std::unique_ptr<uint8_t[]> out(new uint8_t[kMaxReplyBody]);
  Request req;
  Reply rep;
  uint32_t last = 0;
  const Wait wait = wait_before_sleep();
  for (;;) {
    uint32_t seq = last;
    while (seq == last)
      if (!await_change(ch->request_seq, last, ch->server_sleeping, fd, wait, seq)) return;
    last = seq;
    // The program may scribble on the channel at any time: copy, then check.
    uint32_t length = ch->request_length;
    if (length > kMaxRequestBody) return;
    body.assign(reinterpret_cast<const char*>(ch->request), length);
    if (decode_request(reinterpret_cast<const uint8_t*>(body.data()), length, req)) run_call(s, id, fd, req, rep);
    else refuse(body, rep);
    size_t size = reply_body_size(rep);
    if (size > kMaxReplyBody) size = (refuse(body, rep), reply_body_size(rep));  // never past the channel
    encode_reply_body(rep, out.get());
    store_changed(ch->reply, out.get(), size);
    ch->reply_length = static_cast<uint32_t>(size);
    ch->reply_seq.store(seq, std::memory_order_seq_cst);
    wake_other(ch->reply_seq, ch->client_sleeping, fd);
    after_call(s);
  }
}

// A channel whose size nobody can change: a program that truncated its
// memory file would otherwise kill the manager with SIGBUS.
Channel* make_channel(int& memfd) {
  memfd = memfd_create("btrieve-channel", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memfd < 0) {
    log_line(LogLevel::kError, "cannot make a shared channel (%s); the program is served on the socket",
             std::strerror(errno));
    return nullptr;
  }
  void* m = MAP_FAILED;
  if (ftruncate(memfd, kChannelSize) == 0 &&
      fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    m = mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
  if (m == MAP_FAILED) {
    log_line(LogLevel::kError, "cannot set up a sealed shared channel (%s); the program is served on the socket",
             std::strerror(errno));
    close(memfd);
    memfd = -1;
    return nullptr;
  }
  return static_cast<Channel*>(m);
}

void serve_client(Shared& s, ClientId id, int fd) {
  // Named so that an operator (top -H, ps -L) tells the programs' threads
  // from the manager's own.
  pthread_setname_np(pthread_self(), kClientThreadName);
  char hello = 0;
  if (read_by(fd, &hello, 1, monotonic_ms() + kFrameTimeoutMs)) {
    Channel* ch = nullptr;
    int memfd = -1;
    if (hello == kHelloShared) ch = make_channel(memfd);
    char answer = ch ? kHelloShared : kHelloSocket;
    msghdr msg{};
    iovec iov{&answer, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (ch) {
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(c), &memfd, sizeof memfd);
    }
    bool sent = sendmsg(fd, &msg, MSG_NOSIGNAL) == 1;
    if (memfd >= 0) close(memfd);  // the mapping stays; the descriptor is not needed
    if (sent) {
      if (ch) serve_shared(s, id, fd, ch);
      else serve_socket(s, id, fd);
    }
    if (ch) munmap(ch, kChannelSize);
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.stopping) s.engine.disconnect(id);
    s.released.notify_all();
  }
  // Rings not yet read (a side sleeping on the futex reads none) would make
  // the close a reset for the program instead of an end of file.
  char rings[64];
  for (int i = 0; i < 64 && recv(fd, rings, sizeof rings, MSG_DONTWAIT) > 0; ++i) {
  }
  close(fd);
  s.connections.fetch_sub(1);
}

// The accept loop's state between polls: the spare descriptor that lets it
// turn a program away when there is none left, and the pause after that.
struct Door {
  int spare = -1;
  int64_t closed_until_ms = 0;
  bool told_no_room = false;
  bool told_full = false;
};

void admit(Shared& s, int listen_fd, Door& door, ClientId& next_client) {
  int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) return;
    if (!door.told_no_room)
      log_line(LogLevel::kError, "cannot take a program: %s; new programs are turned away for now",
               std::strerror(errno));
    door.told_no_room = true;
    if (door.spare >= 0) {
      close(door.spare);
      int waiting = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (waiting >= 0) turn_away(waiting, kAnswerNoRoom);
      door.spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    door.closed_until_ms = monotonic_ms() + 100;
    return;
  }
  if (door.told_no_room) log_line(LogLevel::kInfo, "programs are taken again");
  door.told_no_room = false;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    log_line(LogLevel::kWarning, "refused a connection from uid %u (pid %d)", unsigned(cred.uid), int(cred.pid));
    close(fd);
    return;
  }
  if (s.connections.load() >= kMaxConnections) {
    if (!door.told_full)
      log_line(LogLevel::kWarning, "%d programs are connected, as many as are served; more are turned away",
               kMaxConnections);
    door.told_full = true;
    turn_away(fd, kAnswerFull);
    return;
  }
  door.told_full = false;
  s.connections.fetch_add(1);
  try {
    std::thread(serve_client, std::ref(s), next_client++, fd).detach();
  } catch (const std::system_error& e) {
    s.connections.fetch_sub(1);
    log_line(LogLevel::kError, "cannot start a thread for a program (%s); it is turned away", e.what());
    turn_away(fd, kAnswerNoRoom);
  }
}

}  // namespace

int serve(const ServeOptions& options) {
  int ready_fd = options.ready_fd;
  std::string dir = runtime_dir();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    report(ready_fd, "Ecannot make " + dir + ": " + std::strerror(errno));
    return 1;
  }
  if (!private_dir_ok(dir)) {
    report(ready_fd, "E" + dir + " is not a private directory (mode 0700, owned by this user)");
    return 1;
  }
  int lock_fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) {
    report(ready_fd, "Ecannot open " + dir + "/lock");
    return 1;
  }
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    report(ready_fd, "A");
    return 3;
  }
  std::string path = socket_path();
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) {
    report(ready_fd, "Esocket path too long: " + path);
    return 1;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());  // left by a manager that was killed: we hold the lock
  int listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(listen_fd, 64) != 0) {
    report(ready_fd, "Ecannot listen on " + path + ": " + std::strerror(errno));
    return 1;
  }
  std::string pid_path = dir + "/pid";
  if (FILE* pf = std::fopen(pid_path.c_str(), "w")) {
    std::fprintf(pf, "%d\n", int(getpid()));
    std::fclose(pf);
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  int sig_fd = signalfd(-1, &signals, SFD_CLOEXEC);

  auto* s = new Shared;  // lives until the process ends; client threads may still hold it
  s->socket_path = path;
  s->pid_path = pid_path;
  if (pipe2(s->stop_pipe, O_CLOEXEC) != 0) {
    report(ready_fd, std::string("Ecannot make a pipe: ") + std::strerror(errno));
    return 1;
  }
  Door door;
  door.spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
  log_line(LogLevel::kInfo, "record manager loaded, listening on %s, page size %s (pid %d)", path.c_str(),
           options.page_size.c_str(), int(getpid()));
  report(ready_fd, "1");
  if (ready_fd >= 0) close(ready_fd);

  struct stat socket_stat {};
  stat(path.c_str(), &socket_stat);
  ClientId next_client = 1;
  std::string why = "stopped by a program";
  for (int tick = 1;; ++tick) {
    bool listening = monotonic_ms() >= door.closed_until_ms;
    pollfd fds[3] = {{sig_fd, POLLIN, 0}, {s->stop_pipe[0], POLLIN, 0}, {listen_fd, POLLIN, 0}};
    int n = poll(fds, listening ? 3 : 2, listening ? 250 : 100);
    if (n > 0 && fds[0].revents) {
      signalfd_siginfo info{};
      if (read(sig_fd, &info, sizeof info) == sizeof info) why = std::string("ended by ") + strsignal(int(info.ssi_signo));
      break;
    }
    if (n > 0 && fds[1].revents) break;
    if (listening && n > 0 && (fds[2].revents & POLLIN)) admit(*s, listen_fd, door, next_client);
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->engine.flush(std::chrono::milliseconds(750));
    }
    // Nobody can reach a manager whose socket was removed or replaced (its
    // runtime directory cleaned away): it closes its files and ends.
    struct stat now {};
    if (tick % 4 == 0 && (stat(path.c_str(), &now) != 0 || now.st_ino != socket_stat.st_ino)) {
      why = "its socket " + path + " was removed";
      break;
    }
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  shut_down(*s);
  close(listen_fd);
  log_line(LogLevel::kInfo, "every file committed and closed; record manager unloaded (%s)", why.c_str());
  return 0;  // the caller ends the process with the lock still held
}

}  // namespace btrieve
