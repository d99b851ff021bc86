// btrieve: loads the resident record manager. `btrieve /P:2048` starts the
// manager in the background, says that it is loaded and returns; when one is
// already loaded for this user it says so. The DOS loader's other options
// (/M:, /F:, /T:, /I:, /L:, /E, /C ...) are accepted and have no effect here.
// `btrieve --foreground` runs the manager in this process (for supervisors:
// it tells systemd when it listens, and logs to standard error when it starts,
// why it could not, every internal error and that it ended); the background
// manager logs the same to syslog. --help and --version answer on standard output.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "btrieve/protocol.h"
#include "btrieve/server.h"
#include "velto_version.h"

namespace {

const char kUsage[] = "usage: btrieve [/P:page-size] [/M:..] [/F:..] [--foreground]\n";

int usage(const char* bad) {
  std::fprintf(stderr, "btrieve: unknown option \"%s\"\n%s", bad, kUsage);
  return 2;
}

int help() {
  std::printf(
      "%s"
      "Loads this user's resident record manager in the background and returns.\n"
      "\n"
      "  /P:SIZE        page size, 512 to 4096, a multiple of 512 (default 1024)\n"
      "  /M: /F: /T: /I: /L: /E /C ...\n"
      "                 the DOS loader's other options: accepted, no effect\n"
      "  --foreground   run the manager in this process until SIGTERM, SIGINT,\n"
      "                 SIGHUP or butil -stop (for systemd: btrieve.service)\n"
      "  --help         show this help\n"
      "  --version      show the version\n"
      "\n"
      "butil -stop commits and closes every file and unloads the manager.\n"
      "Socket: %s\n"
      "See btrieve(1).\n",
      kUsage, btrieve::socket_path().c_str());
  return 0;
}

int version() {
  std::printf("btrieve (The Velto BBS utilities) %s\n", VELTO_VERSION);
  return 0;
}

// The manager in this process, for a supervisor. serve() answers on the
// ready pipe once it listens ("1"), when another manager holds this user's
// lock ("A"), or why it cannot start ("E..."); a watcher thread passes that
// on: readiness to systemd (Type=notify), a failed start to standard error.
// serve() logs its start and its end there itself, which the journal keeps.
int run_foreground(btrieve::ServeOptions options) {
  // serve() takes SIGTERM, SIGINT and SIGHUP through a signalfd, which works
  // only while no thread can take them: block them before the watcher starts.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    std::perror("btrieve: pipe");
    return 1;
  }
  std::thread watcher([read_end = ready[0]] {
    std::string answer;
    char buf[256];
    ssize_t n;
    while ((n = read(read_end, buf, sizeof buf)) > 0) {
      answer.append(buf, size_t(n));
      if (answer == "1" || answer == "A") break;
    }
    close(read_end);
    if (answer == "1") {
      std::string where = btrieve::socket_path();
      sd_notifyf(0, "READY=1\nSTATUS=Listening on %s", where.c_str());
    } else if (answer != "A") {
      std::fprintf(stderr, "btrieve: the record manager could not be loaded: %s\n",
                   answer.size() > 1 ? answer.c_str() + 1 : "it ended at start");
    }
  });
  options.ready_fd = ready[1];
  int rc = btrieve::serve(options);
  if (rc != 0) close(ready[1]);  // serve() closes it itself once it listens
  watcher.join();
  if (rc == 3) std::printf("Record manager is already loaded.\n");
  std::fflush(stdout);
  std::fflush(stderr);
  return rc == 3 ? 0 : rc;
}

bool page_size_ok(const std::string& v) {
  if (v.empty() || v.size() > 5) return false;
  for (char c : v)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  int n = std::atoi(v.c_str());
  return n >= 512 && n <= 4096 && n % 512 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool foreground = false;
  std::string page = "1024";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") return help();
    if (a == "--version") return version();
    if (a == "--foreground") { foreground = true; continue; }
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-') || !std::isalpha(static_cast<unsigned char>(a[1])))
      return usage(argv[i]);
    char option = static_cast<char>(std::toupper(static_cast<unsigned char>(a[1])));
    std::string value = a.size() > 3 && a[2] == ':' ? a.substr(3) : "";
    if (option == 'P') {
      if (!page_size_ok(value)) {
        std::fprintf(stderr, "btrieve: page size \"%s\" must be 512 to 4096, a multiple of 512\n", value.c_str());
        return 2;
      }
      page = value;
    }
  }

  btrieve::Connection probe;
  if (probe.open(false) || probe.turned_away()) {
    std::printf("Record manager is already loaded.\n");
    return 0;
  }
  if (!probe.refusal().empty()) {
    std::fprintf(stderr, "btrieve: %s\n", probe.refusal().c_str());
    return 2;
  }
  btrieve::ServeOptions options;
  options.page_size = page;
  if (foreground) {
    // Client threads may still run when the manager ends: leave without
    // running static destructors under them.
    _exit(run_foreground(options));
  }

  int ready[2];
  if (pipe(ready) != 0) {
    std::perror("btrieve: pipe");
    return 1;
  }
  pid_t child = fork();
  if (child < 0) {
    std::perror("btrieve: fork");
    return 1;
  }
  if (child == 0) {
    close(ready[0]);
    setsid();
    if (fork() != 0) _exit(0);
    if (chdir("/") != 0) _exit(1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      if (null > 2) close(null);
    }
    btrieve::log_to_syslog();
    options.ready_fd = ready[1];
    _exit(btrieve::serve(options));
  }
  close(ready[1]);
  waitpid(child, nullptr, 0);
  std::string answer;
  char buf[256];
  ssize_t n;
  while ((n = read(ready[0], buf, sizeof buf)) > 0) {
    answer.append(buf, size_t(n));
    if (answer == "1" || answer == "A") break;
  }
  if (answer == "1") {
    std::printf("Record manager loaded, page size %s.\n", page.c_str());
    return 0;
  }
  if (answer == "A") {
    std::printf("Record manager is already loaded.\n");
    return 0;
  }
  std::fprintf(stderr, "btrieve: the record manager could not be loaded: %s\n",
               answer.size() > 1 ? answer.c_str() + 1 : "it ended at start");
  return 1;
}
