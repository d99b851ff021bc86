// DOS file names and streams: dos_name finds the file in the current
// directory whose name matches without regard to case, as DOS does;
// dos_fopen opens it, a text stream (a mode without 'b') turning LF into
// CR LF on write and CR LF into LF on read, as a real FILE* so every stdio
// call works on it. A new file takes the name as given. dos_file_size is the
// size of an open regular file. dos_replace_open and dos_replace_done replace
// a file through an exclusively created temporary file beside it, which a
// SIGINT, SIGTERM or SIGHUP removes on the way out. Tests can make the next
// opens fail (testing.h).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/testing.h"

namespace platform {
namespace {

int failing_opens = 0;
int failing_errno = 0;

// A DOS text stream over a file descriptor.
struct TextStream {
  int fd = -1;
  bool cr_held = false;  // a CR read last, its LF perhaps still to come
  std::string decoded;   // read and converted, not yet handed out
  size_t handed = 0;
  std::string encoded;   // the block being written, kept for its room
};

ssize_t text_read(void* cookie, char* buffer, size_t size) {
  auto* t = static_cast<TextStream*>(cookie);
  while (t->handed == t->decoded.size()) {
    t->decoded.clear();
    t->handed = 0;
    char raw[4096];
    ssize_t got = read(t->fd, raw, sizeof raw);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) {
      if (!t->cr_held) return 0;
      t->cr_held = false;
      t->decoded += '\r';  // a CR that ends the file stays
      break;
    }
    for (ssize_t i = 0; i < got; ++i) {
      char c = raw[i];
      if (t->cr_held) {
        t->cr_held = false;
        if (c == '\n') {
          t->decoded += '\n';
          continue;
        }
        t->decoded += '\r';
      }
      if (c == '\r') {
        t->cr_held = true;
      } else {
        t->decoded += c;
      }
    }
  }
  size_t n = std::min(size, t->decoded.size() - t->handed);
  std::memcpy(buffer, t->decoded.data() + t->handed, n);
  t->handed += n;
  return static_cast<ssize_t>(n);
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

ssize_t text_write(void* cookie, const char* data, size_t size) {
  auto* t = static_cast<TextStream*>(cookie);
  std::string& out = t->encoded;
  out.clear();
  // Line by line: the text between the line feeds goes over whole.
  const char* end = data + size;
  for (const char* at = data; at < end;) {
    const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (lf == nullptr) {
      out.append(at, static_cast<size_t>(end - at));
      break;
    }
    out.append(at, static_cast<size_t>(lf - at));
    out.append("\r\n", 2);
    at = lf + 1;
  }
  if (!write_all(t->fd, out.data(), out.size())) return -1;
  return static_cast<ssize_t>(size);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
  auto* t = static_cast<TextStream*>(cookie);
  off_t at = lseek(t->fd, static_cast<off_t>(*offset), whence);
  if (at < 0) return -1;
  t->cr_held = false;
  t->decoded.clear();
  t->handed = 0;
  *offset = at;
  return 0;
}

int text_close(void* cookie) {
  auto* t = static_cast<TextStream*>(cookie);
  int rc = close(t->fd);
  delete t;
  return rc;
}

// open(2) flags of an fopen mode; -1 when the mode is not one.
int open_flags(const char* mode) {
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
  }
  if (std::strchr(mode, '+')) flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
  if (std::strchr(mode, 'x') && (flags & O_CREAT)) flags |= O_EXCL;
  return flags | O_CLOEXEC;
}

// A FILE* over an open descriptor: a DOS text stream, or with `binary` the
// descriptor as it is. Closes the descriptor when it fails.
FILE* stream_of(int fd, const char* plain, bool binary) {
  if (binary) {
    FILE* file = fdopen(fd, plain);
    if (!file) {
      int saved = errno;
      close(fd);
      errno = saved;
    }
    return file;
  }
  auto* stream = new TextStream;
  stream->fd = fd;
  cookie_io_functions_t io{text_read, text_write, text_seek, text_close};
  FILE* file = fopencookie(stream, plain, io);
  if (!file) {
    int saved = errno;
    close(fd);
    delete stream;
    errno = saved;
  }
  return file;
}

// ---- Temporary files removed by a signal ---------------------------------------

// The temporary files being written. A signal handler reads them, so a
// slot's path is complete before the slot is marked in use.
constexpr int kTempSlots = 4;
struct TempSlot {
  char path[PATH_MAX + 16] = {};
  volatile sig_atomic_t used = 0;
};
TempSlot temp_slots[kTempSlots];
constexpr int kCleanSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[3];
int temps_open = 0;

void remove_temps(int sig) {
  for (TempSlot& slot : temp_slots)
    if (slot.used) unlink(slot.path);
  // The signal then does what it did before: it is blocked while this runs,
  // so the raise takes effect with the old action once this returns.
  for (int i = 0; i < 3; ++i)
    if (kCleanSignals[i] == sig) sigaction(sig, &before[i], nullptr);
  raise(sig);
}

int hold_temp(const std::string& path) {
  for (int i = 0; i < kTempSlots; ++i) {
    TempSlot& slot = temp_slots[i];
    if (slot.used || path.size() >= sizeof slot.path) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    static const bool at_exit = std::atexit([] {
      for (TempSlot& held : temp_slots)
        if (held.used) unlink(held.path);
    }) == 0;
    (void)at_exit;
    if (temps_open++ == 0) {
      struct sigaction sa {};
      sa.sa_handler = remove_temps;
      sigemptyset(&sa.sa_mask);
      for (int j = 0; j < 3; ++j) sigaction(kCleanSignals[j], &sa, &before[j]);
    }
    slot.used = 1;
    return i;
  }
  return -1;  // more temporary files at once than slots: not removed by a signal
}

void release_temp(const std::string& path) {
  for (TempSlot& slot : temp_slots) {
    if (!slot.used || path != slot.path) continue;
    slot.used = 0;
    if (--temps_open == 0)
      for (int j = 0; j < 3; ++j) sigaction(kCleanSignals[j], &before[j], nullptr);
    return;
  }
}

// The file a name stands for: a symlink's target (followed to the end; a
// dangling link's own target), the name itself otherwise.
std::string replaced_file(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  char link[PATH_MAX];
  ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
  if (n <= 0) return path;
  link[n] = '\0';
  if (link[0] == '/') return link;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(link) : path.substr(0, slash + 1) + link;
}

}  // namespace

const char* dos_name(const char* name) {
  static std::string result;
  result = name;
  if (!*name || std::strchr(name, '/')) return result.c_str();
  struct stat st {};
  if (lstat(name, &st) == 0) return result.c_str();  // the name as given exists
  DIR* dir = opendir(".");
  if (!dir) return result.c_str();
  std::string best;
  while (dirent* entry = readdir(dir)) {
    // Of several names differing in case only, the first in byte order.
    if (strcasecmp(entry->d_name, name) == 0 && (best.empty() || best > entry->d_name))
      best = entry->d_name;
  }
  closedir(dir);
  if (!best.empty()) result = best;
  return result.c_str();
}

FILE* dos_fopen(const char* name, const char* mode) {
  if (failing_opens > 0) {
    --failing_opens;
    errno = failing_errno;
    return nullptr;
  }
  int flags = open_flags(mode);
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  // stdio's own mode, without the DOS 't' and 'b'.
  char plain[4] = {mode[0], 0, 0, 0};
  if (std::strchr(mode, '+')) plain[1] = '+';
  const std::string path = dos_name(name);
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return nullptr;
  }
  return stream_of(fd, plain, std::strchr(mode, 'b') != nullptr);
}

int usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

bool dos_special(const char* name) {
  struct stat st {};
  return stat(dos_name(name), &st) == 0 && !S_ISREG(st.st_mode);
}

long dos_file_size(FILE* file) {
  struct stat st {};
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long>(st.st_size);
}

FILE* dos_replace_open(const char* name, bool binary, DosReplace& replace) {
  if (failing_opens > 0) {
    --failing_opens;
    errno = failing_errno;
    return nullptr;
  }
  replace = DosReplace{};
  replace.target = replaced_file(dos_name(name));
  const char* target = replace.target.c_str();
  // The old file as it stands (opened, not just looked up, so that what is
  // checked is what gets replaced): its mode and owner go to the new one. A
  // file without any write permission bit is kept, whoever runs this.
  struct stat old {};
  bool exists = false;
  int probe = open(target, O_RDONLY | O_CLOEXEC);
  if (probe >= 0) {
    exists = fstat(probe, &old) == 0;
    close(probe);
    if (!exists) return nullptr;
    if (S_ISDIR(old.st_mode)) {
      errno = EISDIR;
      return nullptr;
    }
    if ((old.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0) {
      errno = EACCES;
      return nullptr;
    }
  } else if (errno == EACCES && stat(target, &old) == 0) {
    exists = true;  // a file its user may write but not read
    if ((old.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
      return nullptr;
  } else if (errno != ENOENT) {
    return nullptr;
  }

  std::string pattern = replace.target + ".~XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) {
    replace.temp = pattern;
    if (exists) {
      // Owner first: a change of owner clears the set-id bits.
      if (old.st_uid != geteuid() || old.st_gid != getegid())
        (void)!fchown(fd, old.st_uid, old.st_gid);
      fchmod(fd, old.st_mode & 07777);
    } else {
      mode_t mask = umask(0);
      umask(mask);
      fchmod(fd, 0666 & ~mask);
    }
    hold_temp(replace.temp);
  } else if (exists && (errno == EACCES || errno == EPERM)) {
    // The directory takes no new file, but the file may be written: in
    // place, cut to its new length when done.
    fd = open(target, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
  } else {
    return nullptr;
  }
  replace.fd = fd;
  FILE* file = stream_of(fd, "w", binary);
  if (!file) {
    if (!replace.temp.empty()) {
      unlink(replace.temp.c_str());
      release_temp(replace.temp);
    }
    replace.fd = -1;
  }
  return file;
}

bool dos_replace_done(FILE* file, DosReplace& replace) {
  bool good = std::ferror(file) == 0;
  if (std::fflush(file) != 0) good = false;
  if (replace.temp.empty()) {
    off_t end = lseek(replace.fd, 0, SEEK_CUR);
    if (end < 0 || ftruncate(replace.fd, end) != 0) good = false;
  } else if (good && fsync(replace.fd) != 0) {
    good = false;
  }
  if (std::fclose(file) != 0) good = false;
  replace.fd = -1;
  if (replace.temp.empty()) return good;
  if (good && std::rename(replace.temp.c_str(), replace.target.c_str()) != 0) good = false;
  if (!good) unlink(replace.temp.c_str());
  release_temp(replace.temp);
  return good;
}

namespace testing {
void fail_next_opens(int count, int error) {
  failing_opens = count;
  failing_errno = error;
}
}  // namespace testing

}  // namespace platform
