// runtime_dir / runtime_dir_for / socket_path / dir_refusal / private_dir_ok:
// where one user's manager listens, by one rule that a login shell, cron, su
// and ssh without a session all agree on, and whether that place is the
// user's own. Reads only the environment and the file system's metadata.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "btrieve/protocol.h"

namespace btrieve {

namespace {
bool private_to(const std::string& dir, uid_t uid) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0777) == 0700;
}
}  // namespace

std::string runtime_dir_for(const char* xdg, const std::string& run_user, unsigned uid) {
  // A relative XDG_RUNTIME_DIR is no runtime directory at all (it would
  // depend on the program's current directory).
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/btrieve";
  std::string session = run_user + "/" + std::to_string(uid);
  if (private_to(session, uid)) return session + "/btrieve";
  return "/tmp/btrieve-" + std::to_string(uid);
}

std::string runtime_dir() { return runtime_dir_for(std::getenv("XDG_RUNTIME_DIR"), "/run/user", getuid()); }

std::string socket_path() { return runtime_dir() + "/socket"; }

bool private_dir_ok(const std::string& dir) { return private_to(dir, getuid()); }

std::string dir_refusal(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    // Missing: no manager is loaded. Anything else (a runtime directory of
    // another user, kept by su) is a place this user cannot trust or use.
    if (errno == ENOENT) return {};
    return "cannot look at the record manager's directory " + dir + ": " + std::strerror(errno) +
           "; nothing was sent to it";
  }
  char why[160];
  if (S_ISLNK(st.st_mode))
    std::snprintf(why, sizeof why, "is a symbolic link");
  else if (!S_ISDIR(st.st_mode))
    std::snprintf(why, sizeof why, "is not a directory");
  else if (st.st_uid != getuid())
    std::snprintf(why, sizeof why, "belongs to uid %u, not to this user (uid %u)", unsigned(st.st_uid),
                  unsigned(getuid()));
  else if ((st.st_mode & 0777) != 0700)
    std::snprintf(why, sizeof why, "has mode %04o, not 0700", unsigned(st.st_mode & 0777));
  else
    return {};
  return "the record manager's directory " + dir + " " + why + "; nothing was sent to it";
}

}  // namespace btrieve
