// PgCluster: starts and stops the tests' private PostgreSQL server.
#include "pgcluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace rmtest {

namespace {
// Runs a throwaway PostgreSQL server as a child process and hands out connection strings for it.
// cluster() makes the one instance at its first call; start() prepares the directory and runs
// initdb, and launch_server() starts postgres and waits until it answers. shut_down() and
// start_again() restart it on the same data, while stop() also deletes the directory. owner_
// records the process that started it, so that a forked child does not stop a server it merely
// inherited.
const char* const kBin = "/usr/lib/postgresql/15/bin";

// Runs as the unprivileged user when we are root.
bool drop_root() {
  if (geteuid() != 0) return true;
  passwd* pw = getpwnam("nobody");
  if (!pw) return false;
  // Groups go first, because after setuid the process no longer has the right to change them.
  return setgroups(0, nullptr) == 0 && setgid(pw->pw_gid) == 0 && setuid(pw->pw_uid) == 0;
}

// Starts `argv` with output to `log`; its process number, or -1.
pid_t launch(const std::vector<std::string>& argv, const std::string& log) {
  std::fflush(nullptr);
  pid_t pid = fork();
  // The parent returns here, with -1 if the fork failed; what follows runs in the child.
  if (pid != 0) return pid;
  // Opened before root is given up and without O_CREAT, so the log must exist already; start()
  // makes it.
  int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  // Must come before prctl, because Linux clears the parent-death signal when a process changes
  // its user.
  if (!drop_root()) _exit(126);
  // A test binary that dies does not leave its server behind.
  prctl(PR_SET_PDEATHSIG, SIGINT);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached when execv fails. _exit leaves out the exit handlers the child inherited from the test
  // program.
  _exit(127);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

bool PgCluster::start(std::string& error) {
  char tmpl[] = "/tmp/rmpg.XXXXXX";
  if (!mkdtemp(tmpl)) {
    error = "cannot make a temporary directory";
    return false;
  }
  // Set at once, so that stop() removes the directory even when a later step fails.
  dir_ = tmpl;
  owner_ = getpid();
  std::string log = dir_ + "/log";
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    error = "cannot make " + log;
    return false;
  }
  close(fd);
  // mkdtemp makes a directory for its owner alone, so it has to belong to the user the server will
  // run as.
  if (geteuid() == 0) {
    passwd* pw = getpwnam("nobody");
    if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0 || chown(log.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error = "cannot give " + dir_ + " to the user nobody, who runs the server";
      return false;
    }
  }
  std::string data = dir_ + "/data";
  pid_t init = launch({std::string(kBin) + "/initdb", "-D", data, "-U", "rm", "-A", "trust", "-E", "UTF8",
                       "--locale=C", "--no-sync", "--no-instructions"},
                      log);
  int status = 0;
  // Exit codes 126 and 127 from launch() end up here too, as well as a child killed by a signal.
  if (init < 0 || waitpid(init, &status, 0) != init || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "initdb failed (is the postgresql package installed?): " + read_file(log);
    return false;
  }
  // A host that begins with a slash makes libpq use the Unix socket in that directory.
  conninfo_ = "host=" + dir_ + " user=rm dbname=postgres";
  return launch_server(error);
}

bool PgCluster::launch_server(std::string& error) {
  std::string log = dir_ + "/log";
  pid_ = launch({std::string(kBin) + "/postgres", "-D", dir_ + "/data", "-k", dir_, "-c", "listen_addresses=",
                 "-c", "unix_socket_permissions=0700", "-c", "fsync=off", "-c", "max_connections=200",
                 "-c", "shared_buffers=32MB"},
                log);
  if (pid_ < 0) {
    error = "cannot start postgres";
    return false;
  }
  int status = 0;
  // 600 tries 50 ms apart make the 30 s of the message.
  for (int i = 0; i < 600; ++i) {
    if (PQping(conninfo_.c_str()) == PQPING_OK) return true;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process has been reaped, and its number may be reused, so nothing may signal it later.
      pid_ = -1;
      error = "postgres ended at start: " + read_file(log);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  error = "postgres did not answer in 30 s: " + read_file(log);
  return false;
}

bool PgCluster::shut_down() {
  if (getpid() != owner_ || pid_ <= 0) return false;
  kill(pid_, SIGINT);
  int status = 0;
  bool ok = waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return ok;
}

bool PgCluster::start_again(std::string& error) {
  if (getpid() != owner_ || pid_ > 0) {
    error = "the server is not this process's or still runs";
    return false;
  }
  return launch_server(error);
}

void PgCluster::stop() {
  // A forked test child that exits runs this too: the server is not its own.
  if (getpid() != owner_) return;
  if (pid_ > 0) {
    kill(pid_, SIGINT);  // fast shutdown
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir_.c_str());
    // Makes a second stop(), such as the one from the destructor, do nothing.
    dir_.clear();
  }
}

std::string PgCluster::new_database(const std::string& name, std::string& error) {
  PGconn* c = PQconnectdb(conninfo_.c_str());
  // The name is not quoted, so PostgreSQL folds it to lower case here but not in the connection
  // string. It has to be a plain lower-case identifier.
  std::string sql = "CREATE DATABASE " + name;  // a name the tests choose
  PGresult* r = PQexec(c, sql.c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) error = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  return ok ? "host=" + dir_ + " user=rm dbname=" + name : "";
}

namespace {
std::unique_ptr<PgCluster> g_cluster;
bool g_failed = false;
}  // namespace

PgCluster* cluster() {
  if (g_cluster) return g_cluster.get();
  std::string error;
  // Later tests fail at once instead of waiting for another start that may take 30 s.
  if (g_failed) {
    ADD_FAILURE() << "the PostgreSQL server of the tests could not be started";
    return nullptr;
  }
  auto c = std::make_unique<PgCluster>();
  if (!c->start(error)) {
    g_failed = true;
    ADD_FAILURE() << "the PostgreSQL server of the tests cannot be started: " << error;
    return nullptr;
  }
  // Kept only after a successful start; a failed instance is destroyed on return and cleans up
  // after itself.
  g_cluster = std::move(c);
  return g_cluster.get();
}

void stop_cluster() { g_cluster.reset(); }

}  // namespace rmtest
