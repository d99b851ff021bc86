// One program cannot stop or stall the manager for the others: the shared
// channel is sealed and its contents are never trusted, idle programs cost
// the manager no wake-ups, half-sent frames and silent connections are
// dropped, connections are bounded with a refusal the program can tell, and
// running out of descriptors neither spins nor stops the programs already
// served. Each test runs a manager of its own (some of them break it on
// purpose when the code is wrong).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;
using Clock = std::chrono::steady_clock;

// The threads the manager runs for programs (named so), each by its
// directory under /proc/PID/task.
std::vector<std::string> client_threads(int pid) {
  std::vector<std::string> found;
  std::string base = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(base.c_str());
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(base + "/" + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "btrieve-client") found.push_back(base + "/" + e->d_name);
  }
  closedir(d);
  return found;
}

// How often the manager's threads for programs have been switched in.
long wakeups(int pid) {
  long total = 0;
  for (const std::string& t : client_threads(pid)) {
    std::ifstream in(t + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
  }
  return total;
}

int thread_count(int pid) { return int(client_threads(pid).size()); }

// Processor time (user + system) of a process, in clock ticks.
long cpu_ticks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

bool alive(int pid) { return kill(pid, 0) == 0; }

// Polls `ready` until it holds or `seconds` pass.
template <typename F>
bool eventually(F ready, int seconds = 30) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ready();
}

// A raw connection to the socket, for what no well-behaved client does.
int raw_connect() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path().c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The handshake's answer within `ms`, with the descriptor handed over (or -1); 0 for none.
char answer_of(int fd, int ms, int* handed = nullptr) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return 0;
  char answer = 0;
  msghdr msg{};
  iovec iov{&answer, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  if (recvmsg(fd, &msg, MSG_CMSG_CLOEXEC) != 1) return 0;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (handed) *handed = -1;
  if (c && c->cmsg_type == SCM_RIGHTS) {
    int got;
    std::memcpy(&got, CMSG_DATA(c), sizeof got);
    if (handed) *handed = got;
    else close(got);
  }
  return answer;
}

// True when the manager at the other end of `fd` has closed it (within `ms`).
bool dropped(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char b;
  return recv(fd, &b, 1, MSG_DONTWAIT) == 0;
}

bool version_ok(Connection& c) {
  Request r;
  Reply rep;
  r.operation = kVersion;
  r.data_null = false;
  r.data_capacity = 5;
  return c.call(r, rep) && rep.status == 0;
}

// A manager of the test's own, in a runtime directory of its own, with an
// optional limit on its descriptors; XDG_RUNTIME_DIR points at it meanwhile.
class OwnManager : public ::testing::Test {
 protected:
  void start(rlim_t descriptors = 0) {
    saved_ = std::getenv("XDG_RUNTIME_DIR");
    run_ = fresh_dir("own") + "/run";
    ASSERT_EQ(mkdir(run_.c_str(), 0700), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      if (descriptors) {
        rlimit r{descriptors, descriptors};
        if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(126);
      }
      setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      execl(program_path("btrieve").c_str(), "btrieve", "/P:2048", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the manager did not load";
    std::ifstream pid_file(run_ + "/btrieve/pid");
    pid_file >> pid_;
    ASSERT_GT(pid_, 0);
    setenv("XDG_RUNTIME_DIR", run_.c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0 && alive(pid_)) {
      kill(pid_, SIGTERM);
      EXPECT_TRUE(eventually([&] { return !alive(pid_); }, 20)) << "the manager did not end on SIGTERM";
    }
    if (saved_) setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  }
  std::optional<std::string> saved_;
  std::string run_;
  int pid_ = -1;
};

TEST_F(OwnManager, ChannelIsSealedAndItsContentsAreNeverTrusted) {
  start();
  int fd = raw_connect();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, &kHelloShared, 1, MSG_NOSIGNAL), 1);
  int memfd = -1;
  ASSERT_EQ(answer_of(fd, 5000, &memfd), kHelloShared);
  ASSERT_GE(memfd, 0);
  EXPECT_EQ(fcntl(memfd, F_GET_SEALS) & (F_SEAL_SHRINK | F_SEAL_GROW), F_SEAL_SHRINK | F_SEAL_GROW);
  EXPECT_NE(ftruncate(memfd, 0), 0) << "a program could shrink the manager's channel";
  EXPECT_NE(ftruncate(memfd, 4096), 0);
  // Wake the manager on whatever the channel now is.
  char bell = 'r';
  ASSERT_EQ(send(fd, &bell, 1, MSG_NOSIGNAL), 1);
  struct stat st {};
  ASSERT_EQ(fstat(memfd, &st), 0);
  if (size_t(st.st_size) >= kChannelSize) {
    auto* ch = static_cast<Channel*>(mmap(nullptr, kChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, 0));
    ASSERT_NE(ch, MAP_FAILED);
    // A frame that does not decode is answered with status 1, nothing more.
    std::memset(ch->request, 0xFF, 64);
    ch->request_length = 64;
    ch->request_seq.store(1);
    ASSERT_EQ(send(fd, &bell, 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(eventually([&] { return ch->reply_seq.load() == 1; }, 10));
    EXPECT_EQ(int16_t(get16(ch->reply)), kInvalidOperation);
    // A length beyond the channel ends this program's connection, nobody else's.
    ch->request_length = 0xFFFFFFFFu;
    ch->request_seq.store(2);
    ASSERT_EQ(send(fd, &bell, 1, MSG_NOSIGNAL), 1);
    EXPECT_TRUE(dropped(fd, 10000));
    munmap(ch, kChannelSize);
  }
  close(memfd);
  close(fd);
  Connection other;
  ASSERT_TRUE(other.open(true)) << "the manager is gone";
  EXPECT_TRUE(version_ok(other));
  EXPECT_TRUE(alive(pid_));
}

TEST_F(OwnManager, IdleProgramsWakeNobody) {
  start();
  constexpr int kPrograms = 20;
  std::vector<std::unique_ptr<Connection>> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(std::make_unique<Connection>());
    ASSERT_TRUE(programs.back()->open(i % 4 != 0));  // most on the channel, some on the socket
    ASSERT_TRUE(version_ok(*programs.back()));
  }
  ASSERT_EQ(thread_count(pid_), kPrograms);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every spin is over
  long before = wakeups(pid_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long after = wakeups(pid_);
  EXPECT_LT(after - before, 10) << "the threads of " << kPrograms << " idle programs woke " << (after - before)
                                << " times in a second";
  for (auto& p : programs) EXPECT_TRUE(version_ok(*p)) << "a program is not served after idling";
}

// The same where the manager and its programs share one processor, so that
// each side yields to the other before it sleeps: the yields end too.
TEST_F(OwnManager, IdleOnOneProcessorWakesNobody) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  struct Restore {
    cpu_set_t* set;
    ~Restore() { sched_setaffinity(0, sizeof *set, set); }
  } restore{&all};
  start();  // the manager inherits the one processor
  std::vector<std::unique_ptr<Connection>> programs;
  for (int i = 0; i < 4; ++i) {
    programs.push_back(std::make_unique<Connection>());
    ASSERT_TRUE(programs.back()->open(true));
    for (int call = 0; call < 100; ++call) ASSERT_TRUE(version_ok(*programs.back()));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long before = wakeups(pid_), ticks = cpu_ticks(pid_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long woke = wakeups(pid_) - before, spent = cpu_ticks(pid_) - ticks;
  EXPECT_LT(woke, 10) << "the threads of 4 idle programs woke " << woke << " times in a second";
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 10) << "the idle manager spent " << spent << " ticks in a second";
  for (auto& p : programs) EXPECT_TRUE(version_ok(*p)) << "a program is not served after idling";
}

// The loaded manager leaves the loader's process group (a ^C to the
// shell's job does not reach it) but stays in its session, the group the
// scheduler shares a processor in: on one processor the calls of a program
// of that session are handed over by yielding, so that most of them never
// put the program to sleep.
TEST_F(OwnManager, OnOneProcessorCallsHandOverWithoutSleep) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  struct Restore {
    cpu_set_t* set;
    ~Restore() { sched_setaffinity(0, sizeof *set, set); }
  } restore{&all};
  start();
  EXPECT_NE(getpgid(pid_), getpgid(0)) << "the manager is in the loader's process group";
  EXPECT_EQ(getsid(pid_), getsid(0)) << "the manager left the loader's session";
  Connection program;
  ASSERT_TRUE(program.open(true));
  ASSERT_TRUE(version_ok(program));
  // A third process on this processor (another test) takes some yields for
  // itself; the fewest sleeps of three rounds is the hand-over's own.
  constexpr long kCalls = 2000;
  long slept = kCalls;
  for (int round = 0; round < 3 && slept >= kCalls / 4; ++round) {
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    for (long call = 0; call < kCalls; ++call) ASSERT_TRUE(version_ok(program));
    getrusage(RUSAGE_THREAD, &after);
    slept = std::min(slept, after.ru_nvcsw - before.ru_nvcsw);
  }
  EXPECT_LT(slept, kCalls / 4) << kCalls << " calls on one processor put the program to sleep " << slept << " times";
}

TEST_F(OwnManager, HalfSentFramesAndSilentConnectionsAreDropped) {
  start();
  std::vector<int> stalled;
  for (int i = 0; i < 120; ++i) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    if (i < 100) {  // the handshake, then the first 6 bytes of a frame of 200
      ASSERT_EQ(send(fd, &kHelloSocket, 1, MSG_NOSIGNAL), 1);
      ASSERT_EQ(answer_of(fd, 5000), kHelloSocket);
      uint32_t length = 200;
      ASSERT_EQ(send(fd, &length, 4, MSG_NOSIGNAL), 4);
      ASSERT_EQ(send(fd, "\x1a\0", 2, MSG_NOSIGNAL), 2);
    }  // the others connect and say nothing
    stalled.push_back(fd);
  }
  Connection program;
  ASSERT_TRUE(program.open(true));
  EXPECT_TRUE(version_ok(program)) << "a program is not served while others stall";
  int still_open = 0;
  auto until = Clock::now() + std::chrono::seconds(30);
  for (int fd : stalled) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    if (!dropped(fd, left > 0 ? left : 0)) ++still_open;
    close(fd);
  }
  EXPECT_EQ(still_open, 0) << "connections holding half a frame were kept";
  EXPECT_TRUE(eventually([&] { return thread_count(pid_) == 1; }, 10))
      << thread_count(pid_) << " threads for programs, for one program still connected";
  EXPECT_TRUE(version_ok(program));
}

TEST_F(OwnManager, ConnectionsAreBoundedWithARefusal) {
  start();
  std::vector<std::unique_ptr<Connection>> programs;
  for (int i = 0; i < kMaxConnections; ++i) {
    programs.push_back(std::make_unique<Connection>());
    ASSERT_TRUE(programs.back()->open(false)) << "connection " << i;
  }
  Connection extra;
  EXPECT_FALSE(extra.open(false)) << "more than " << kMaxConnections << " programs were taken";
  EXPECT_NE(extra.refusal().find("already serves " + std::to_string(kMaxConnections) + " programs"),
            std::string::npos)
      << extra.refusal();
  EXPECT_NE(extra.refusal().find(run_), std::string::npos) << extra.refusal();
  EXPECT_TRUE(version_ok(*programs.front())) << "the programs taken are not served";
  // A manager that takes no more programs is loaded all the same.
  std::string said = fresh_dir("full") + "/said";
  EXPECT_EQ(std::system((program_path("btrieve") + " /P:2048 > " + said + " 2>&1").c_str()), 0);
  std::ifstream said_file(said);
  std::string line;
  std::getline(said_file, line);
  EXPECT_EQ(line, "Record manager is already loaded.");
  programs.pop_back();
  EXPECT_TRUE(eventually([&] { return extra.open(false); }, 10)) << "a freed place is not taken again";
  EXPECT_TRUE(version_ok(extra));
}

TEST_F(OwnManager, OutOfDescriptorsKeepsServingWithoutSpin) {
  start(40);
  Connection keeper;
  ASSERT_TRUE(keeper.open(true));
  ASSERT_TRUE(version_ok(keeper));
  std::vector<int> taken;
  int waiting = -1;  // the first connection the manager could not take
  char refused_with = 0;
  for (int i = 0; i < 80 && waiting < 0; ++i) {
    int fd = raw_connect();
    ASSERT_GE(fd, 0);
    (void)!send(fd, &kHelloSocket, 1, MSG_NOSIGNAL);  // a manager turning it away may not read it
    char answer = answer_of(fd, 2000);
    if (answer == kHelloSocket) {
      taken.push_back(fd);
    } else {
      waiting = fd;
      refused_with = answer;
    }
  }
  ASSERT_GE(waiting, 0) << "80 connections were all taken under a limit of 40 descriptors";
  EXPECT_EQ(refused_with, kAnswerNoRoom) << "the program was not told why it was turned away";
  // More programs knock meanwhile.
  std::vector<int> knocking;
  for (int i = 0; i < 3; ++i) {
    int fd = raw_connect();
    if (fd >= 0) knocking.push_back(fd);
  }
  long before = cpu_ticks(pid_);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long spent = cpu_ticks(pid_) - before;
  EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "the manager spent " << spent << " ticks in a second out of descriptors";
  EXPECT_TRUE(version_ok(keeper)) << "a connected program is not served out of descriptors";
  for (int fd : knocking) close(fd);
  close(waiting);
  for (int fd : taken) close(fd);
  Connection later;
  EXPECT_TRUE(eventually([&] { return later.open(true); }, 10)) << "no program is taken after descriptors are free";
  EXPECT_TRUE(version_ok(later));
}

}  // namespace

namespace {

// On one processor a side never spins for the other (it would hold the
// processor the other needs); on two it does. Each case in a child of its own,
// with its affinity set as `taskset` would.
TEST(Spin, OnlyWhereAnotherProcessorCanAnswer) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  struct Case {
    size_t processors;
    bool spins;
  };
  for (Case c : {Case{1, false}, Case{2, true}, Case{cpus.size(), cpus.size() > 1}}) {
    if (c.processors > cpus.size()) {
      ADD_FAILURE() << "this machine lets the test use " << cpus.size() << " processor(s), the case needs "
                    << c.processors;
      continue;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (size_t i = 0; i < c.processors; ++i) CPU_SET(cpus[i], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(3);
      _exit(btrieve::spin_pays() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 3) << "cannot set the affinity";
    EXPECT_EQ(WEXITSTATUS(status) == 1, c.spins) << c.processors << " processor(s)";
  }
}

// Whichever way a side waits first (spinning, yielding its one processor,
// neither), the wait is bounded: a side whose peer does not answer ends up
// asleep on the socket at little cost, is woken there by the peer's answer,
// and sees at once when the peer is gone.
TEST(Wait, EveryWaitEndsAsleepOnTheSocket) {
  struct Case {
    btrieve::Wait wait;
    bool peer_answers;  // else it goes away
  };
  for (Case c : {Case{btrieve::Wait::kYield, true}, Case{btrieve::Wait::kYield, false},
                 Case{btrieve::Wait::kSpin, true}, Case{btrieve::Wait::kSpin, false},
                 Case{btrieve::Wait::kNone, true}}) {
    SCOPED_TRACE("wait " + std::to_string(int(c.wait)) + (c.peer_answers ? ", answered" : ", peer gone"));
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    std::atomic<uint32_t> word{5};
    std::atomic<uint32_t> sleeping{kAwake};
    bool changed = false;
    uint32_t now = 0;
    double cpu_ms = 0;
    std::thread waiter([&] {
      timespec t0{}, t1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
      changed = btrieve::await_change(word, 5, sleeping, fds[0], c.wait, now);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
      cpu_ms = double(t1.tv_sec - t0.tv_sec) * 1e3 + double(t1.tv_nsec - t0.tv_nsec) / 1e6;
    });
    bool on_socket = eventually([&] { return sleeping.load() == kOnSocket; }, 5);
    EXPECT_TRUE(on_socket) << "the waiting side never went to sleep on the socket";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (c.peer_answers) {
      word.store(6);
      btrieve::wake_other(word, sleeping, fds[1]);
    } else {
      close(fds[1]);
      fds[1] = -1;
    }
    if (!on_socket) word.store(6);  // let a waiter that never sleeps go
    waiter.join();
    EXPECT_EQ(changed, c.peer_answers);
    EXPECT_EQ(now, c.peer_answers ? 6u : 5u);
    EXPECT_EQ(sleeping.load(), kAwake);
    EXPECT_LT(cpu_ms, 50) << "a wait of over 200 ms cost " << cpu_ms << " ms of processor time";
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
  }
}

// A frame goes into the channel whole, and a cache line that already holds
// its bytes is left alone (here on a page that cannot be written at all), so
// the other processor keeps it; frames of every alignment and length.
TEST(Channel, FrameStoresOnlyTheLinesThatChange) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  auto* mem = static_cast<uint8_t*>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  uint8_t* fixed = mem + page;  // the middle page: made read-only below
  std::vector<uint8_t> frame(3 * page);
  struct Case {
    size_t at, length;  // where the frame starts and how long it is, from the start of mem
  };
  for (Case c : {Case{page - 3, 70}, Case{page, 64}, Case{page + 1, 63}, Case{page - 64, page + 128},
                 Case{page - 200, page + 333}, Case{page + 64, 1}}) {
    SCOPED_TRACE("frame at " + std::to_string(c.at) + ", " + std::to_string(c.length) + " bytes");
    ASSERT_EQ(mprotect(mem, 3 * page, PROT_READ | PROT_WRITE), 0);
    for (size_t i = 0; i < 3 * page; ++i) mem[i] = uint8_t(i * 7 + 1);
    // The frame: what the channel holds, except for one byte in each line
    // outside the read-only page.
    for (size_t i = 0; i < c.length; ++i) {
      size_t where = c.at + i;
      bool outside = where < page || where >= 2 * page;
      frame[i] = outside && where % 64 == 17 ? uint8_t(~mem[where]) : mem[where];
    }
    ASSERT_EQ(mprotect(fixed, page, PROT_READ), 0);
    btrieve::store_changed(mem + c.at, frame.data(), c.length);
    EXPECT_EQ(std::memcmp(mem + c.at, frame.data(), c.length), 0);
    EXPECT_EQ(mem[c.at + c.length], uint8_t((c.at + c.length) * 7 + 1)) << "a byte past the frame was written";
  }
  munmap(mem, 3 * page);
}

}  // namespace
