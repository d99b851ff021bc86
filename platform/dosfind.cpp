// Find first / find next (interrupt 21h, services 4Eh and 4Fh): find_first
// and find_next over the current directory, filling the DOS find data:
//   0-20   reserved: the search itself (below), so find_next needs no other state
//   21     attribute of the file found (01h read-only, 02h hidden, 10h directory,
//          20h archive)
//   22-23  time, packed (hours << 11 | minutes << 5 | seconds / 2)
//   24-25  date, packed ((year - 1980) << 9 | month << 5 | day)
//   26-29  size in bytes
//   30-42  name and extension, "NAME.EXT", upper case, NUL-terminated
// The reserved part holds, as DOS keeps it: byte 0 the drive (3, C:), 1-11
// the pattern as 8 + 3 characters with '?' for every wildcard position, 12
// the search attributes, 13-14 the number of entries already looked at.
// Names match as DOS matches them (8.3, '*' fills the rest of its part, case
// does not count); names that are not 8.3 do not exist for DOS and are
// skipped. Entries are taken in byte order of their names.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace platform {
namespace {

constexpr int kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10,
              kArchive = 0x20;

// A name in 8 + 3 form, upper case, blank-padded; false when it is not 8.3.
bool fcb_form(const char* name, char out[11], bool pattern) {
  std::memset(out, ' ', 11);
  const char* dot = std::strrchr(name, '.');
  if (dot == name && !pattern) return false;  // ".profile" has no DOS name
  size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
  const char* ext = dot ? dot + 1 : "";
  auto fill = [&](const char* part, size_t length, char* to, size_t room) {
    size_t at = 0;
    for (size_t i = 0; i < length; ++i) {
      char c = part[i];
      if (c == '*') {
        if (!pattern) return false;
        while (at < room) to[at++] = '?';
        return true;
      }
      if (at >= room || c == '.' || c == ' ' || c == '/') return false;
      to[at++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
  };
  if (base == 0 && !pattern) return false;
  return fill(name, base, out, 8) && fill(ext, std::strlen(ext), out + 8, 3);
}

bool fcb_match(const char* pattern, const char* name) {
  for (int i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

void put16(uint8_t* at, unsigned value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

std::vector<std::string> directory_names() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Fills the find data from the entry; false when the search does not want it.
bool describe(uint8_t* dta, const std::string& name, const char fcb[11], int wanted) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return false;
  int attribute = 0;
  if (S_ISDIR(st.st_mode)) attribute |= kDirectory;
  else if (S_ISREG(st.st_mode)) attribute |= kArchive;
  else return false;
  if (name[0] == '.') attribute |= kHidden;
  if (access(name.c_str(), W_OK) != 0) attribute |= kReadOnly;
  // Read-only and archive files are ordinary; the others only when asked for.
  if (attribute & ~wanted & (kHidden | kSystem | kDirectory)) return false;
  tm t{};
  localtime_r(&st.st_mtime, &t);
  unsigned date = 0x21, time_packed = 0;  // 1 January 1980 for older files
  if (t.tm_year >= 80 && t.tm_year <= 207) {
    date = static_cast<unsigned>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    time_packed = static_cast<unsigned>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  }
  dta[21] = static_cast<uint8_t>(attribute);
  put16(dta + 22, time_packed);
  put16(dta + 24, date);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint32_t size32 = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  put16(dta + 26, size32 & 0xFFFF);
  put16(dta + 28, size32 >> 16);
  // The DOS name: 8 characters, a dot and 3, blanks dropped.
  char* out = reinterpret_cast<char*>(dta + 30);
  std::memset(out, 0, 13);
  int n = 0;
  for (int i = 0; i < 8 && fcb[i] != ' '; ++i) out[n++] = fcb[i];
  if (fcb[8] != ' ') {
    out[n++] = '.';
    for (int i = 8; i < 11 && fcb[i] != ' '; ++i) out[n++] = fcb[i];
  }
  return true;
}

bool search(uint8_t* dta) {
  const char* pattern = reinterpret_cast<const char*>(dta + 1);
  const int wanted = dta[12];
  unsigned seen = dta[13] | dta[14] << 8;
  std::vector<std::string> names = directory_names();
  for (size_t i = seen; i < names.size(); ++i) {
    char fcb[11];
    if (!fcb_form(names[i].c_str(), fcb, false) || !fcb_match(pattern, fcb)) continue;
    if (!describe(dta, names[i], fcb, wanted)) continue;
    put16(dta + 13, static_cast<unsigned>(i + 1));
    return true;
  }
  put16(dta + 13, static_cast<unsigned>(names.size()));
  return false;
}

}  // namespace

bool find_first(uint8_t* dta, const char* pattern, int attributes) {
  std::memset(dta, 0, 43);
  dta[0] = 3;
  char fcb[11];
  if (std::strchr(pattern, '/') || !fcb_form(pattern, fcb, true)) return false;
  std::memcpy(dta + 1, fcb, 11);
  dta[12] = static_cast<uint8_t>(attributes);
  return search(dta);
}

bool find_next(uint8_t* dta) {
  if (dta[0] != 3) return false;  // no search was begun in this buffer
  return search(dta);
}

}  // namespace platform
