// What the manager tells the operator: `btrieve --foreground` on standard
// error, a line at start with its socket and page size, one for an internal
// error (here: no descriptor left for a program), and one at stop with the
// reason; the background manager the same to syslog (caught here on a
// /dev/log of the test's own, in a mount namespace of its own).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// Reads from `fd` into `log` until it holds `text` or 20 s pass.
bool read_until(int fd, std::string& log, const std::string& text) {
  // The deadline is fixed once, so output that arrives in small pieces cannot stretch the wait
  // past 20 s in total.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.find(text) == std::string::npos) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return log.find(text) != std::string::npos;
    // Bytes read past the text stay in the log, so a later call with the same log finds a line
    // that arrived early without reading again.
    log.append(buf, size_t(n));
  }
  return true;
}

// The forked child becomes the manager itself, so its process number is the one the first line
// must show, and its exit code is collected directly at the end.
TEST(ForegroundLog, StartInternalErrorsAndStop) {
  std::string run = fresh_dir("log") + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  int err[2];
  // Close-on-exec keeps both pipe ends out of the manager; only the copy that dup2 puts on
  // descriptor 2 survives, as dup2 does not carry the flag over.
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The limit survives exec, so the manager runs with at most 40 descriptors.
    rlimit r{40, 40};
    setrlimit(RLIMIT_NOFILE, &r);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    dup2(err[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program_path("btrieve").c_str(), "btrieve", "--foreground", "/P:2048", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy open, the read end would never report end of file if the manager died early,
  // and read_until would sit out its full 20 s.
  close(err[1]);
  std::string log;
  std::string socket = run + "/btrieve/socket";
  EXPECT_TRUE(read_until(err[0], log, "\n")) << log;
  EXPECT_EQ(log.rfind("btrieve: record manager loaded, listening on " + socket + ", page size 2048 (pid " + std::to_string(pid) +
                          ")\n",
                      0),
            0u)
      << log;

  // Copied into a string because the setenv below may invalidate the pointer getenv returns.
  std::string saved = std::getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  std::vector<std::unique_ptr<Connection>> programs;
  bool refused = false;
  // 80 tries are twice the manager's limit, and the programs already taken stay in the vector, so
  // their descriptors are not given back before one is refused.
  for (int i = 0; i < 80 && !refused; ++i) {
    programs.push_back(std::make_unique<Connection>());
    refused = !programs.back()->open(false);
  }
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(read_until(err[0], log, "btrieve: cannot take a program: Too many open files; new programs are turned away for now\n"))
      << log;
  programs.clear();

  kill(pid, SIGTERM);
  EXPECT_TRUE(read_until(err[0], log, "btrieve: every file committed and closed; record manager unloaded (ended by Terminated)\n"))
      << log;
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Runs `args` and waits for it; its exit code.
int run_program(const std::vector<std::string>& args) {
  // Flushed before the fork so that buffered test output is not held by both processes.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the exec; execv wants non-const
    // pointers.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 127 means the program could not be executed, 100 that it did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The child does all the work inside its namespace and sends one text back through the pipe: the
// captured messages, or a reason starting with "!".
TEST(BackgroundLog, StartAndStopGoToSyslog) {
  std::string run = fresh_dir("syslog") + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // 2: no namespace of our own; 3: no /dev of our own; then what syslog got.
    close(result[0]);
    // Ends the child after writing, so each failed step below stops the sequence there.
    auto say = [&](const std::string& text) {
      (void)!write(result[1], text.data(), text.size());
      _exit(0);
    };
    if (unshare(CLONE_NEWNS) != 0) say("!unshare: " + std::string(std::strerror(errno)));
    // Propagation is made private first, or the new /dev could show up outside this namespace. The
    // tmpfs starts empty, so /dev/null is created again for run_program.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/dev", "tmpfs", 0, "mode=0755") != 0 || mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0)
      say("!a /dev of the test's own: " + std::string(std::strerror(errno)));
    // Bound before the manager starts, so its messages queue here until the loop reads them; each
    // datagram is one message.
    int log = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (bind(log, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) say("!bind /dev/log");
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    if (run_program({program_path("btrieve"), "/P:2048"}) != 0) say("!btrieve /P:2048 failed");
    if (run_program({program_path("butil"), "-stop"}) != 0) say("!butil -stop failed");
    std::string got;
    for (;;) {
      pollfd p{log, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char buf[1024];
      ssize_t n = recv(log, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
      got += '\n';
      // The start message says only "loaded", so this matches the stop message; otherwise 10 s of
      // silence ends the loop.
      if (got.find("unloaded") != std::string::npos) break;
    }
    say(got);
  }
  // The read loop below ends only when no write end is left open, this one included.
  close(result[1]);
  std::string got;
  char buf[1024];
  ssize_t n;
  while ((n = read(result[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
  close(result[0]);
  waitpid(child, nullptr, 0);
  // Only a missing privilege or mount skips the test; the other "!" reasons fail at the next
  // check.
  if (got.rfind("!unshare", 0) == 0 || got.rfind("!a /dev", 0) == 0)
    GTEST_SKIP() << "cannot give the manager a /dev/log of the test's own here (" << got.substr(1) << ")";
  ASSERT_NE(got.substr(0, 1), "!") << got;
  // "<30>" is facility daemon, level info; the ident carries the process number.
  EXPECT_NE(got.find("<30>"), std::string::npos) << got;
  EXPECT_NE(got.find("btrieve["), std::string::npos) << got;
  EXPECT_NE(got.find("]: record manager loaded, listening on " + run + "/btrieve/socket, page size 2048"), std::string::npos) << got;
  EXPECT_NE(got.find("]: every file committed and closed; record manager unloaded (stopped by a program)"),
            std::string::npos)
      << got;
}

// A manager in the foreground that cannot start says why.
TEST(ForegroundLog, AFailedStartIsTold) {
  std::string missing = fresh_dir("nostart") + "/no/such/dir";
  std::string err = fresh_dir("nostart") + "/err";
  std::string cmd = "XDG_RUNTIME_DIR='" + missing + "' " + program_path("btrieve") + " --foreground /P:2048 2>" + err;
  // The result is a wait status, not an exit code, hence the macros below.
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  std::ifstream in(err);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "btrieve: the record manager could not be loaded: cannot make " + missing +
                      "/btrieve: No such file or directory");
}

}  // namespace
