// Whom the programs talk to: the one runtime rule, and that butil, btrieve's
// "already loaded" probe and the platform hand-over (talkwd's path) refuse a
// runtime directory or a listener that is not their user's own, name the
// directory and send it nothing. The planted directories and listeners
// belong to another user, so these tests change uid in a child: they need
// root (as CI runs them) and fail, saying so, without it.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos.h"
#include "platform/rmclient.h"
#include "rmtest.h"

namespace {

using namespace rmtest;
using namespace btrieve;

constexpr uid_t kNobody = 65534;

// ---- the runtime rule ------------------------------------------------------

struct RuleCase {
  const char* what;
  const char* xdg;          // nullptr: unset
  int session_mode;         // mode of RUN/UID; -1: missing, -2: a link to a private directory
  bool session_ours;
  const char* expected;     // "xdg", "session" or "tmp"
};

TEST(RuntimeRule, OneRuleForLoginShellsAndCron) {
  const RuleCase cases[] = {
      {"runtime directory set", "/run/user/4242", 0700, true, "xdg"},
      {"set, even when a session directory exists", "/somewhere/else", 0700, true, "xdg"},
      {"unset, private session directory", nullptr, 0700, true, "session"},
      {"empty, private session directory", "", 0700, true, "session"},
      {"relative, private session directory", "run", 0700, true, "session"},
      {"unset, session directory open to others", nullptr, 0755, true, "tmp"},
      {"unset, session directory of another user", nullptr, 0700, false, "tmp"},
      {"unset, session directory a link", nullptr, -2, true, "tmp"},
      {"unset, no session directory", nullptr, -1, true, "tmp"},
  };
  const unsigned uid = 4242;
  for (const RuleCase& c : cases) {
    std::string base = fresh_dir("rule");
    std::string session = base + "/" + std::to_string(uid);
    if (c.session_mode >= 0) {
      ASSERT_EQ(mkdir(session.c_str(), mode_t(c.session_mode)), 0);
      ASSERT_EQ(chmod(session.c_str(), mode_t(c.session_mode)), 0);
      ASSERT_EQ(chown(session.c_str(), c.session_ours ? uid : uid + 1, 0), 0) << "needs root";
    } else if (c.session_mode == -2) {
      std::string real = base + "/real";
      ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
      ASSERT_EQ(chown(real.c_str(), uid, 0), 0) << "needs root";
      ASSERT_EQ(symlink(real.c_str(), session.c_str()), 0);
    }
    std::string want = std::string(c.expected) == "xdg"       ? std::string(c.xdg) + "/btrieve"
                       : std::string(c.expected) == "session" ? session + "/btrieve"
                                                              : "/tmp/btrieve-4242";
    EXPECT_EQ(runtime_dir_for(c.xdg, base, uid), want) << c.what;
  }
}

// ---- planted directories and listeners -------------------------------------

// A listener at `path` that answers nothing and counts every byte it is sent.
// With `as` set it runs as that user: before it binds when `bind_first` is
// false, after binding and before listening when it is true (what the peer's
// credentials then show is the listener's user either way).
class Listener {
 public:
  Listener(const std::string& path, uid_t as, bool bind_first) {
    int ready[2], result[2];
    // Close-on-exec: a program the test runs must not keep the listener's pipes open.
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(result, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(stop_, O_CLOEXEC), 0);
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(result[0]);
      close(stop_[1]);
      auto become = [&] { return as == 0 || (setgid(as) == 0 && setuid(as) == 0); };
      if (!bind_first && !become()) _exit(3);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(4);
      if (bind_first && !become()) _exit(3);
      if (listen(fd, 16) != 0) _exit(5);
      (void)!write(ready[1], "r", 1);
      long received = 0;
      for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0) continue;
        if (p[1].revents) break;
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        // Whatever arrives soon after connecting is counted; then the line
        // is dropped, so that a trusting client fails instead of waiting.
        for (;;) {
          pollfd q{c, POLLIN, 0};
          if (poll(&q, 1, 300) <= 0) break;
          char buf[4096];
          ssize_t n = read(c, buf, sizeof buf);
          if (n <= 0) break;
          received += n;
        }
        close(c);
      }
      (void)!write(result[1], &received, sizeof received);
      _exit(0);
    }
    close(ready[1]);
    close(result[1]);
    close(stop_[0]);
    result_ = result[0];
    char b = 0;
    started_ = read(ready[0], &b, 1) == 1;
    close(ready[0]);
  }
  bool started() const { return started_; }
  // Ends the listener; the bytes it was sent.
  long received() {
    close(stop_[1]);
    long n = -1;
    if (read(result_, &n, sizeof n) != sizeof n) n = -1;
    close(result_);
    waitpid(pid_, nullptr, 0);
    return n;
  }

 private:
  pid_t pid_ = -1;
  int stop_[2] = {-1, -1};
  int result_ = -1;
  bool started_ = false;
};

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs a program with XDG_RUNTIME_DIR=`xdg` in `cwd` (as user `as` when set);
// its exit code and standard error.
Outcome run(const std::string& xdg, const std::string& cwd, const std::vector<std::string>& args, uid_t as = 0) {
  int err[2];
  EXPECT_EQ(pipe(err), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    if (as && (setgid(as) != 0 || setuid(as) != 0)) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err[1]);
  Outcome r;
  char buf[1024];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, size_t(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  return r;
}

// The platform hand-over in a program of its own, ending through the normal
// exit: whether the manager seemed present, the status of a call, and what
// the program said on standard error.
Outcome handover(const std::string& xdg) {
  int err[2];
  EXPECT_EQ(pipe(err), 0);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    int failed = platform::get_vector(0x7B).offset == 0x0033;
    int16_t status = 0;
    platform::RmParams b;
    b.operation = kVersion;
    b.status = &status;
    platform::rm_interrupt(b, 0);
    failed += status != kInactive;
    std::exit(failed);
  }
  close(err[1]);
  Outcome r;
  char buf[1024];
  ssize_t n;
  while ((n = read(err[0], buf, sizeof buf)) > 0) r.err.append(buf, size_t(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
  return r;
}

enum class Plant { kForeignDir, kOpenDir, kLinkedDir, kForeignListener };

struct PlantCase {
  const char* what;
  Plant plant;
  const char* says;  // part of every client's message
};

TEST(Trust, NoClientTalksToADirectoryOrListenerOfAnotherUser) {
  ASSERT_EQ(geteuid(), 0u) << "this test plants a directory and a listener of another user (uid "
                           << kNobody << "): run it as root, as CI does";
  const PlantCase cases[] = {
      {"directory of another user", Plant::kForeignDir, "belongs to uid 65534"},
      {"directory open to others", Plant::kOpenDir, "has mode 0755, not 0700"},
      {"directory a symbolic link", Plant::kLinkedDir, "is a symbolic link"},
      {"listener of another user in a private directory", Plant::kForeignListener, "runs as uid 65534"},
  };
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The other user must reach the planted place: the base is traversable.
    char tmpl[] = "/tmp/rmtrust.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string base = tmpl;
    ASSERT_EQ(chmod(base.c_str(), 0711), 0);
    std::string xdg = base + "/run";
    ASSERT_EQ(mkdir(xdg.c_str(), 0711), 0);
    std::string dir = xdg + "/btrieve";
    uid_t listener_uid = 0;
    bool bind_first = false;
    switch (c.plant) {
      case Plant::kForeignDir:
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
        listener_uid = kNobody;
        break;
      case Plant::kOpenDir:
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        break;
      case Plant::kLinkedDir: {
        std::string real = base + "/real";
        ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
        ASSERT_EQ(symlink(real.c_str(), dir.c_str()), 0);
        break;
      }
      case Plant::kForeignListener:
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        listener_uid = kNobody;
        bind_first = true;
        break;
    }
    Listener listener(dir + "/socket", listener_uid, bind_first);
    ASSERT_TRUE(listener.started());

    std::string desc = base + "/file.des";
    {
      FILE* f = std::fopen(desc.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs("record=39 variable=n key=1 page=1024\n"
                 "position=1 length=17 duplicates=n modifiable=n type=zstring segment=n\n", f);
      std::fclose(f);
      FILE* q = std::fopen((base + "/file.seq").c_str(), "w");
      ASSERT_NE(q, nullptr);
      std::string secret = record(39, "secret-record");
      std::fprintf(q, "39,");
      std::fwrite(secret.data(), 1, secret.size(), q);
      std::fputs("\r\n\x1a", q);
      std::fclose(q);
    }
    const std::vector<std::vector<std::string>> programs = {
        {program_path("butil"), "-create", "FILE.DAT", desc},
        {program_path("butil"), "-load", base + "/file.seq", "FILE.DAT"},
        {program_path("butil"), "-stop"},
        {program_path("btrieve"), "/P:2048"},
    };
    for (const auto& args : programs) {
      Outcome r = run(xdg, base, args);
      EXPECT_EQ(r.status, 2) << args[0] << " " << args[1] << ": " << r.err;
      EXPECT_NE(r.err.find(dir), std::string::npos) << args[1] << ": " << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << args[1] << ": " << r.err;
    }
    // talkwd itself: its fatal error, and the reason on standard error.
    Outcome t = run(xdg, base, {program_path("../talkwd/talkwd"), "regen"});
    EXPECT_EQ(t.status, 90) << t.err;
    EXPECT_EQ(t.err.rfind("talkwd: ", 0), 0u) << t.err;
    EXPECT_NE(t.err.find(dir), std::string::npos) << t.err;
    Outcome h = handover(xdg);
    EXPECT_EQ(h.status, 0) << "the hand-over took the planted manager for a real one";
    EXPECT_NE(h.err.find(dir), std::string::npos) << h.err;
    EXPECT_NE(h.err.find(c.says), std::string::npos) << h.err;
    EXPECT_EQ(listener.received(), 0) << "bytes reached the planted listener";
    // A client that trusted the place may have loaded a manager of its own there.
    run(xdg, base, {program_path("butil"), "-stop"});
    struct stat st {};
    EXPECT_NE(lstat((base + "/FILE.DAT").c_str(), &st), 0) << "a file was made";
    EXPECT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
  }
}

// `su` keeps the caller's XDG_RUNTIME_DIR: a runtime directory the user
// cannot even look into is said to be so, not taken for "not loaded".
TEST(Trust, RuntimeDirectoryTheUserCannotReach) {
  ASSERT_EQ(geteuid(), 0u) << "this test runs butil as another user (uid " << kNobody << "): run it as root, as CI does";
  char tmpl[] = "/tmp/rmtrust.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = tmpl;
  ASSERT_EQ(chmod(base.c_str(), 0711), 0);
  std::string xdg = base + "/run";  // root's own, private
  ASSERT_EQ(mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((xdg + "/btrieve").c_str(), 0700), 0);
  Outcome r = run(xdg, "/", {program_path("butil"), "-stop"}, kNobody);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("cannot look at the record manager's directory " + xdg + "/btrieve: Permission denied"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

}  // namespace
