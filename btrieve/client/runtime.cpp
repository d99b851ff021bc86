// runtime_dir / socket_path / private_dir_ok: where one user's manager
// listens, and whether that place is the user's own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "btrieve/protocol.h"

namespace btrieve {

std::string runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return std::string(xdg) + "/btrieve";
  return "/tmp/btrieve-" + std::to_string(getuid());
}

std::string socket_path() { return runtime_dir() + "/socket"; }

bool private_dir_ok(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0777) == 0700;
}

}  // namespace btrieve
