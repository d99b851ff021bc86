// ptyline: a test-only slow line between a terminal and a command. Runs the
// command on a new pseudo-terminal of 80 x 25, takes its output at most RATE
// bytes a second (as a 56 kbit/s line or a congested ssh would; 0 takes
// nothing at all, a frozen line) and passes it on to standard output, also
// what the line still holds once the command has ended; what
// comes on standard input goes to the command. With --until FILE it takes
// everything at once from the moment FILE exists. Ends with the command's
// exit status.
//   ptyline RATE [--until FILE] -- COMMAND [ARG...]
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void write_all(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

termios saved{};
bool raw = false;
void restore() {
  if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int status_of(int status) {
  restore();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool exists(const char* path) {
  struct stat st {};
  return path && stat(path, &st) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ptyline RATE [--until FILE] -- COMMAND [ARG...]\n");
    return 2;
  }
  const long rate = std::atol(argv[1]);
  const char* until = nullptr;
  int at = 2;
  if (std::strcmp(argv[at], "--until") == 0 && at + 1 < argc) {
    until = argv[at + 1];
    at += 2;
  }
  if (at >= argc || std::strcmp(argv[at], "--") != 0 || at + 1 >= argc) {
    std::fprintf(stderr, "ptyline: no command\n");
    return 2;
  }
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("ptyline: forkpty");
    return 2;
  }
  if (child == 0) {
    execvp(argv[at + 1], argv + at + 1);
    std::perror("ptyline: exec");
    _exit(127);
  }
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios t = saved;
    cfmakeraw(&t);
    raw = tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
  }
  bool input_open = true;
  const double start = seconds();
  double taken = 0;
  bool free_line = false;
  bool ended = false;  // the command has ended; `status` holds how
  int status = 0;
  double quiet_since = -1;  // since then, with room on the line, nothing came
  char buffer[4096];
  for (;;) {
    if (!free_line && exists(until)) free_line = true;
    size_t allowed = sizeof buffer;
    if (!free_line) {
      // A line that had nothing to carry has not saved its time: what it
      // may take at once is what it carries in 100 ms (a late poll), never
      // a burst of all the idle time before.
      double line = (seconds() - start) * static_cast<double>(rate);
      double most = static_cast<double>(rate) / 10 + 1;
      if (line - taken > most) taken = line - most;
      double left = line - taken;
      allowed = left < 1 ? 0 : left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
    }
    // No room on the line: the master is not looked at (a hang-up there
    // would wake the poll at once), so what it holds waits for the room.
    pollfd fds[2] = {{allowed ? master : -1, POLLIN, 0},
                     {STDIN_FILENO, static_cast<short>(input_open ? POLLIN : 0), 0}};
    int ready = poll(fds, 2, allowed ? 10 : 2);
    if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got > 0) write_all(master, buffer, static_cast<size_t>(got));
      else input_open = false;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = read(master, buffer, allowed);
      if (got <= 0) break;  // the command and everything it started have closed the line
      taken += static_cast<double>(got);
      write_all(STDOUT_FILENO, buffer, static_cast<size_t>(got));
      quiet_since = -1;
      continue;
    }
    if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    // What the line still holds once the command has ended goes out at the
    // line's rate, as on a real line; it has all gone once nothing more
    // comes for a while with room on the line (a process the command left
    // running may keep the line open).
    if (ended && allowed) {
      if (quiet_since < 0) quiet_since = seconds();
      else if (seconds() - quiet_since > 0.2) return status_of(status);
    }
  }
  if (!ended) waitpid(child, &status, 0);
  return status_of(status);
}
