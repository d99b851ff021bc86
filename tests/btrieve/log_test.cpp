// What `btrieve --foreground` tells on standard error: a line at start with
// its socket and page size, one for an internal error (here: no descriptor
// left for a program), and one at stop with the reason.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>

#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

// Reads from `fd` into `log` until it holds `text` or 20 s pass.
bool read_until(int fd, std::string& log, const std::string& text) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.find(text) == std::string::npos) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return log.find(text) != std::string::npos;
    log.append(buf, size_t(n));
  }
  return true;
}

TEST(ForegroundLog, StartInternalErrorsAndStop) {
  std::string run = fresh_dir("log") + "/run";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    rlimit r{40, 40};
    setrlimit(RLIMIT_NOFILE, &r);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    dup2(err[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program_path("btrieve").c_str(), "btrieve", "--foreground", "/P:2048", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string log;
  std::string socket = run + "/btrieve/socket";
  EXPECT_TRUE(read_until(err[0], log, "\n")) << log;
  EXPECT_EQ(log.rfind("btrieve: record manager loaded on " + socket + ", page size 2048 (pid " + std::to_string(pid) +
                          ")\n",
                      0),
            0u)
      << log;

  std::string saved = std::getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  std::vector<std::unique_ptr<Connection>> programs;
  bool refused = false;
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
  EXPECT_TRUE(read_until(err[0], log, "btrieve: record manager unloaded: ended by Terminated; every file committed and closed\n"))
      << log;
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
