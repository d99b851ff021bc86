// serve: the resident record manager. It makes its private runtime
// directory (mode 0700; see runtime_dir), takes the directory's lock file so
// only one manager runs per user, writes its process number to `pid`, and
// listens on `socket`. Each program that connects (its user id checked with
// SO_PEERCRED: only our own) gets a thread that reads its calls, over the
// socket or the shared-memory channel it asked for, and runs them one at a
// time under the one engine lock, so calls are answered in the order they
// arrive. The main thread commits accelerated batches and ends the manager on
// stop or SIGTERM/SIGINT/SIGHUP, committing and closing every file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <thread>

#include "btrieve/engine.h"

namespace btrieve {

namespace {

struct Shared {
  std::mutex mutex;
  std::condition_variable released;
  Engine engine;
  int stop_pipe[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::string socket_path, pid_path;
};

// Commits and closes every file and takes the manager off the socket. Pre:
// the engine lock is held.
void shut_down(Shared& s) {
  if (s.stopping.exchange(true)) return;
  s.engine.shutdown();
  unlink(s.socket_path.c_str());
  unlink(s.pid_path.c_str());
}

void report(int fd, const std::string& text) {
  if (fd >= 0) (void)!write(fd, text.data(), text.size());
}

bool peer_gone(int fd) {
  char b;
  ssize_t r = recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK);
  return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The answer to a frame that does not decode: status 1, the position block
// given back as it came (when the frame reaches that far), nothing else.
void refuse(const std::string& body, Reply& rep) {
  rep = Reply{};
  rep.status = kInvalidOperation;
  if (body.size() >= kRequestHead)
    std::memcpy(rep.position, body.data() + kRequestHead - kPositionSize, kPositionSize);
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
    uint32_t length = 0;
    if (!read_all(fd, &length, 4) || length > kMaxRequestBody) break;
    body.resize(length);
    if (!read_all(fd, body.data(), length)) break;
    if (decode_request(reinterpret_cast<const uint8_t*>(body.data()), length, req)) run_call(s, id, fd, req, rep);
    else refuse(body, rep);
    out.clear();
    encode_reply(rep, out);
    if (!write_all(fd, out.data(), out.size())) break;
    after_call(s);
  }
}

void serve_shared(Shared& s, ClientId id, int fd, Channel* ch) {
  std::string body, out;
  Request req;
  Reply rep;
  uint32_t last = 0;
  for (;;) {
    uint32_t seq;
    while ((seq = spin_while(ch->request_seq, last)) == last) {
      ch->server_sleeping.store(1, std::memory_order_seq_cst);
      if (ch->request_seq.load(std::memory_order_seq_cst) == last) {
        futex_wait(&ch->request_seq, last, 50);
        if (ch->request_seq.load() == last && peer_gone(fd)) return;
      }
      ch->server_sleeping.store(0, std::memory_order_seq_cst);
    }
    last = seq;
    // The program may scribble on the channel at any time: copy, then check.
    uint32_t length = ch->request_length;
    if (length > kMaxRequestBody) return;
    body.assign(reinterpret_cast<const char*>(ch->request), length);
    if (decode_request(reinterpret_cast<const uint8_t*>(body.data()), length, req)) run_call(s, id, fd, req, rep);
    else refuse(body, rep);
    out.clear();
    encode_reply(rep, out);
    std::memcpy(ch->reply, out.data() + 4, out.size() - 4);
    ch->reply_length = static_cast<uint32_t>(out.size() - 4);
    ch->reply_seq.store(seq, std::memory_order_seq_cst);
    if (ch->client_sleeping.load(std::memory_order_seq_cst)) futex_wake(&ch->reply_seq);
    after_call(s);
  }
}

void serve_client(Shared& s, ClientId id, int fd) {
  char hello = 0;
  if (read_all(fd, &hello, 1)) {
    Channel* ch = nullptr;
    int memfd = -1;
    if (hello == kHelloShared) {
      memfd = memfd_create("btrieve-channel", MFD_CLOEXEC);
      if (memfd >= 0 && ftruncate(memfd, kChannelSize) == 0) {
        void* m = mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0);
        if (m != MAP_FAILED) ch = static_cast<Channel*>(m);
      }
    }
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
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) == 1) {
      if (ch) serve_shared(s, id, fd, ch);
      else serve_socket(s, id, fd);
    }
    if (memfd >= 0) close(memfd);
    if (ch) munmap(ch, kChannelSize);
  }
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.stopping) s.engine.disconnect(id);
    s.released.notify_all();
  }
  close(fd);
}

}  // namespace

int serve(int ready_fd) {
  std::string dir = runtime_dir();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    report(ready_fd, "Ecannot make " + dir + ": " + std::strerror(errno));
    return 1;
  }
  if (!private_dir_ok(dir)) {
    report(ready_fd, "E" + dir + " is not a private directory (mode 0700, owned by this user)");
    return 1;
  }
  int lock_fd = open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
  if (pipe2(s->stop_pipe, O_CLOEXEC) != 0) return 1;
  report(ready_fd, "1");
  if (ready_fd >= 0) close(ready_fd);

  struct stat socket_stat {};
  stat(path.c_str(), &socket_stat);
  ClientId next_client = 1;
  for (int tick = 1;; ++tick) {
    pollfd fds[3] = {{listen_fd, POLLIN, 0}, {sig_fd, POLLIN, 0}, {s->stop_pipe[0], POLLIN, 0}};
    int n = poll(fds, 3, 250);
    if (n > 0 && (fds[1].revents || fds[2].revents)) break;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
          close(fd);
        } else {
          ClientId id = next_client++;
          std::thread(serve_client, std::ref(*s), id, fd).detach();
        }
      }
    }
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      s->engine.flush(std::chrono::milliseconds(750));
    }
    // Nobody can reach a manager whose socket was removed or replaced (its
    // runtime directory cleaned away): it closes its files and ends.
    struct stat now {};
    if (tick % 4 == 0 && (stat(path.c_str(), &now) != 0 || now.st_ino != socket_stat.st_ino)) break;
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  shut_down(*s);
  close(listen_fd);
  return 0;  // the caller ends the process with the lock still held
}

}  // namespace btrieve
