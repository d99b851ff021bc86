// btrieve: loads the resident record manager. `btrieve /P:2048` starts the
// manager in the background, says that it is loaded and returns; when one is
// already loaded for this user it says so. The DOS loader's other options
// (/M:, /F:, /T:, /I:, /L:, /E, /C ...) are accepted and have no effect here.
// `btrieve --foreground` runs the manager in this process (for supervisors:
// it tells systemd when it listens, and logs to standard error when it starts,
// why it could not, every internal error and that it ended); the background
// manager logs the same to syslog. --help and --version answer on standard output.
// `--store=CONNINFO --root=DIR` keeps the files in a PostgreSQL database
// (a libpq connection string or URI; a password comes from PGPASSFILE or a
// service file, never from the command line), named below the host
// directory DIR.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "btrieve/protocol.h"
#include "btrieve/server.h"
#include "btrieve/store.h"
#include "velto_version.h"

namespace {

const char kUsage[] = "usage: btrieve [/P:page-size] [/M:..] [/F:..] [--foreground] [--store=CONNINFO --root=DIR]\n";

int usage(const char* bad) {
  std::fprintf(stderr, "btrieve: unknown option \"%s\"\n%s", bad, kUsage);
  return 2;
}

// Connects the manager to its PostgreSQL store; an error says why (to
// `ready_fd` as the loader reads it, or to standard error). The connection
// is made in the process that serves, never inherited across fork.
bool load_store(const std::string& conninfo, const std::string& root, int ready_fd) {
  if (conninfo.empty()) return true;
  std::string error;
  auto s = btrieve::postgres_store(conninfo, root, error);
  if (s) {
    btrieve::set_store(std::move(s));
    return true;
  }
  std::string why = "the store cannot be used: " + error;
  if (ready_fd >= 0) {
    std::string msg = "E" + why;
    if (write(ready_fd, msg.data(), msg.size()) < 0) return false;
  } else {
    std::fprintf(stderr, "btrieve: %s\n", why.c_str());
  }
  return false;
}

// A connection string that carries a password would show it to every local
// user (ps, /proc): refused, the password belongs in PGPASSFILE.
bool holds_password(const std::string& conninfo) {
  std::string lower;
  for (char c : conninfo) lower += char(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("password") != std::string::npos) return true;
  size_t scheme = lower.find("://");
  if (scheme == std::string::npos) return false;
  size_t at = lower.find('@', scheme);
  size_t colon = lower.find(':', scheme + 3);
  size_t end = lower.find_first_of("/?", scheme + 3);
  return at != std::string::npos && (end == std::string::npos || at < end) && colon < at;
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
      "  --store=CONNINFO  keep the files in this PostgreSQL database (libpq\n"
      "                 connection string or URI; the password from PGPASSFILE)\n"
      "  --root=DIR     with --store: the host directory file names are taken below\n"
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
  std::string conninfo, root;
  bool has_root = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") return help();
    if (a == "--version") return version();
    if (a == "--foreground") { foreground = true; continue; }
    if (a.rfind("--store=", 0) == 0) { conninfo = a.substr(8); continue; }
    if (a.rfind("--root=", 0) == 0) { root = a.substr(7); has_root = true; continue; }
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

  if (!conninfo.empty() && !has_root) {
    std::fprintf(stderr, "btrieve: --store needs --root=DIR, the host directory its file names are taken below\n");
    return 2;
  }
  if (conninfo.empty() && has_root) {
    std::fprintf(stderr, "btrieve: --root is for a --store\n");
    return 2;
  }
  if (has_root) {
    // Made absolute here: the background manager leaves this directory.
    char real[PATH_MAX];
    if (!realpath(root.c_str(), real)) {
      std::fprintf(stderr, "btrieve: host directory \"%s\": %s\n", root.c_str(), std::strerror(errno));
      return 2;
    }
    root = real;
  }
  if (holds_password(conninfo)) {
    std::fprintf(stderr, "btrieve: --store must not hold the password; put it in PGPASSFILE (see libpq)\n");
    return 2;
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
    if (!load_store(conninfo, root, -1)) _exit(1);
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
    // A process group of its own, so that no signal to a job of the shell
    // (^C, a hangup of the foreground job) reaches the manager; but the
    // loader's session, not a new one: the scheduler groups a session's
    // processes (autogroup), and a yield only gives the processor to a
    // task of the yielder's own group. On one processor the hand-over
    // gives it by yielding, so only programs of the same group get their
    // answers without a futex wake and sleep on every other call (a
    // rebuild on one processor takes 0.7 of the time it took in a session
    // of its own).
    setpgid(0, 0);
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
    if (!load_store(conninfo, root, ready[1])) _exit(1);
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
