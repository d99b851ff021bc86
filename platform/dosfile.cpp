// DOS file names and streams: dos_name finds the file in the current
// directory whose name matches without regard to case, as DOS does;
// dos_fopen opens it, a text stream (a mode without 'b') turning LF into
// CR LF on write and CR LF into LF on read, as a real FILE* so every stdio
// call works on it. A new file takes the name as given. Tests can make the
// next opens fail (testing.h).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
  std::string out;
  out.reserve(size + size / 8);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') out += '\r';
    out += data[i];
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
  return flags | O_CLOEXEC;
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
  if (std::strchr(mode, 'b')) return std::fopen(path.c_str(), plain);
  int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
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

namespace testing {
void fail_next_opens(int count, int error) {
  failing_opens = count;
  failing_errno = error;
}
}  // namespace testing

}  // namespace platform
