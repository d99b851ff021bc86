// mkfiles: writes file records of the file library (TALFILES.DAT) as a
// record-manager sequential file ("length,bytes" and CR LF per record, Ctrl-Z
// at the end) for `butil -load`.
//
//   mkfiles sample COUNT OUT [SEED [KEYWORDS]]
//       COUNT file records spread over several libraries, with about
//       KEYWORDS keyword entries each (default 3): duplicates in other case,
//       keywords longer than 16 characters, listing files (INDEX., LIBS ...),
//       records with a status other than "A" and entries of other names.
//   mkfiles list LISTING OUT
//       one record per line of LISTING:
//         status|LIB|FILE|YYYY-MM-DD|HH:MM:SS|entry|entry...
//       entries are name=value texts (K1=Modem, WHO=Sysop); empty lines and
//       lines starting with # are skipped; \xHH in an entry is that byte.
//
// File record: 0 status, 1 library name (8 + NUL), 10 file name (12 + NUL),
// 23 file size (32 bits), 27 packed DOS date, 29 packed DOS time, 31-43 zero,
// 44 the entries, each NUL-terminated, and an empty entry to end them.
// OUT is written beside its final name and renamed, so a failure leaves
// nothing half-written.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds file records in memory and writes them as length-prefixed records. Both modes fill a
// FileRecord, turn it into bytes with encode and pass those to an Output: sample draws the fields
// from a seeded generator, list parses them from lines of text. The field limits are checked or
// kept by these two, since encode trusts its input. An Output must be finished after the last
// record, because only finish gives the file its final name. Errors end the program through fail.
struct FileRecord {
  char status = 'A';
  std::string lib, name;
  int year = 1991, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  uint32_t size = 0;
  std::vector<std::string> entries;
};

// Pre: lib has at most 8 characters, name at most 12, and the year is 1980 to 2107. A longer name
// would run over the fields behind it.
std::string encode(const FileRecord& r) {
  // Starting from 44 zero bytes supplies the NULs behind both names and the zero bytes 31 to 43.
  std::string bytes(44, '\0');
  bytes[0] = r.status;
  std::memcpy(&bytes[1], r.lib.data(), r.lib.size());
  std::memcpy(&bytes[10], r.name.data(), r.name.size());
  for (int i = 0; i < 4; ++i) bytes[23 + i] = static_cast<char>(r.size >> (8 * i));
  // The year takes 7 bits, the month 4 and the day 5. 1991-01-01 gives 11 * 512 + 32 + 1 = 5665,
  // or 1621h, stored as 21h 16h.
  uint16_t date = static_cast<uint16_t>(((r.year - 1980) << 9) | (r.month << 5) | r.day);
  // Seconds have 5 bits and are stored in steps of two, so an odd second is rounded down: 12:34:57
  // gives 645Ch, which reads back as 12:34:56.
  uint16_t time = static_cast<uint16_t>((r.hour << 11) | (r.minute << 5) | (r.second / 2));
  bytes[27] = static_cast<char>(date);
  bytes[28] = static_cast<char>(date >> 8);
  bytes[29] = static_cast<char>(time);
  bytes[30] = static_cast<char>(time >> 8);
  for (const std::string& e : r.entries) {
    bytes += e;
    bytes += '\0';
  }
  // The closing empty entry is there even without entries, so the shortest record is 45 bytes.
  bytes += '\0';
  return bytes;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "mkfiles: %s\n", text.c_str());
  std::exit(1);
}

class Output {
 public:
  explicit Output(std::string path) : path_(std::move(path)), temp_(path_ + ".part") {
    out_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!out_) fail("cannot write " + temp_ + ": " + std::strerror(errno));
  }
  // The length counts the record's bytes alone, not the comma or the CR LF. Records may hold any
  // byte, so a reader has to go by the length and not look for line ends.
  void write(const std::string& record) {
    out_ << record.size() << ',';
    out_.write(record.data(), static_cast<std::streamsize>(record.size()));
    out_ << "\r\n";
  }
  void finish() {
    out_ << '\x1A';
    out_.close();
    // A failed stream stays failed, so this one test after the closing flush covers the earlier
    // writes as well.
    if (!out_) fail("cannot write " + temp_);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0)
      fail("cannot rename " + temp_ + " to " + path_ + ": " + std::strerror(errno));
  }
  ~Output() {
    if (out_.is_open()) std::remove(temp_.c_str());
  }

 private:
  std::string path_, temp_;
  std::ofstream out_;
};

// ---- sample ----------------------------------------------------------------

const char* const kLibs[] = {"GAMES", "UTILS", "COMMS", "GRAPHICS", "DOCS", "SYSOP", "MUSIC",
                             "DEVTOOLS"};
// The draws in sample use the sizes of kWords, kLong and kExt as plain numbers (30, 3 and 8); a
// change to one of these tables needs the same change there.
const char* const kWords[] = {"Modem",   "Terminal", "Zmodem",  "Arcade",  "Adventure", "Chess",
                              "Archive", "Unzip",    "Editor",  "Compiler", "Basic",    "Pascal",
                              "Fonts",   "Printer",  "Viewer",  "Paint",   "Music",     "Sound",
                              "Sysop",   "Door",     "Network", "Backup",  "Virus",     "Scanner",
                              "Disk",    "Memory",   "Mouse",   "Graphics", "Database", "Spreadsheet"};
const char* const kLong[] = {"TelecommunicationsSoftware", "ShareWareRegistrationKit",
                             "MultiplayerAdventureGame"};
const char* const kExt[] = {".ZIP", ".ARC", ".EXE", ".TXT", ".LZH", ".COM", ".DOC", ".GIF"};
const char* const kListing[] = {"INDEX.", "LIBS", "FILES.{T}", "TOPFILES.", "INDEX.TXT", "FILES"};

void sample(long count, const char* out_path, unsigned seed, int keywords) {
  if (count < 0 || count > 10000000) fail("COUNT must be 0 to 10000000");
  if (keywords < 0 || keywords > 40) fail("KEYWORDS must be 0 to 40");
  std::mt19937 rng(seed);
  // The output depends on the order of these draws: the same COUNT, SEED and KEYWORDS repeat the
  // same records, and an added or moved draw changes what follows it.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Output out(out_path);
  const int libs = sizeof kLibs / sizeof *kLibs;
  for (long i = 0; i < count; ++i) {
    FileRecord r;
    // Records go round the eight libraries, and serial counts within one. Record 50 is number 6 of
    // COMMS; the first 48 records are the listing files.
    r.lib = kLibs[i % libs];
    long serial = i / libs;
    if (serial < static_cast<long>(sizeof kListing / sizeof *kListing)) {
      r.name = kListing[serial];  // each library has its listing files
    } else {
      char name[16];
      // With COUNT at most 10000000 the serial fits seven digits, so the name is exactly 12
      // characters, the most that encode allows.
      std::snprintf(name, sizeof name, "F%07ld%s", serial, kExt[pick(8)]);
      r.name = name;
    }
    r.status = pick(20) == 0 ? (pick(2) ? 'D' : 'P') : 'A';
    r.year = 1986 + pick(9);
    r.month = 1 + pick(12);
    // Stopping at 28 keeps the day valid in any month.
    r.day = 1 + pick(28);
    r.hour = pick(24);
    r.minute = pick(60);
    r.second = pick(60);
    r.size = static_cast<uint32_t>(1000 + pick(900000));
    // Gives one fewer to one more than asked for: 2, 3 or 4 for the default of 3.
    int n = keywords == 0 ? 0 : keywords - 1 + pick(3);
    for (int k = 0; k < n; ++k) {
      std::string word;
      // Of 40 values, 0 picks a long keyword and 1 to 3 repeat the previous keyword in capitals;
      // the first entry has no previous one and keeps its drawn word.
      int kind = pick(40);
      if (kind == 0)
        word = kLong[pick(3)];
      else
        word = kWords[pick(30)];
      if (kind >= 1 && kind <= 3 && !r.entries.empty()) {  // the previous keyword in capitals
        // Cuts the "K1=" part off. The last entry is a keyword at this point because WHO and DESC
        // are added after the loop.
        std::string prev = r.entries.back().substr(r.entries.back().find('=') + 1);
        for (char& c : prev) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        word = prev;
      }
      r.entries.push_back("K" + std::to_string(k + 1) + "=" + word);
    }
    if (pick(4) == 0) r.entries.insert(r.entries.begin(), "WHO=Sysop");
    if (pick(6) == 0) r.entries.push_back("DESC=Uploaded by a caller");
    out.write(encode(r));
  }
  out.finish();
}

// ---- list ------------------------------------------------------------------

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    // n bars give n + 1 parts, and empty parts are kept, so a bar at the end of a line yields an
    // empty last part that list refuses as an empty entry.
    parts.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

std::string unescape(const std::string& text, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash that does not start \x with two more characters behind it is copied as it is.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      char hex[3] = {text[i + 2], text[i + 3], 0};
      char* end = nullptr;
      long value = std::strtol(hex, &end, 16);
      if (end != hex + 2) fail(where + ": bad \\x escape");
      if (value == 0) fail(where + ": an entry cannot hold a NUL byte");
      out += static_cast<char>(value);
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

void list(const char* listing, const char* out_path) {
  std::ifstream in(listing, std::ios::binary);
  if (!in) fail(std::string("cannot read ") + listing + ": " + std::strerror(errno));
  // Opened after the listing, so an unreadable listing does not create an output file.
  Output out(out_path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string where = std::string(listing) + ":" + std::to_string(number);
    // The line is split before escapes are resolved, so \x7C puts a bar into an entry.
    std::vector<std::string> f = split(line);
    if (f.size() < 5) fail(where + ": expected status|LIB|FILE|YYYY-MM-DD|HH:MM:SS[|entry...]");
    // The listing has no column for the file size, which stays 0.
    FileRecord r;
    if (f[0].size() != 1) fail(where + ": the status is one character");
    r.status = f[0][0];
    r.lib = f[1];
    r.name = f[2];
    // These two limits are what encode relies on when it copies the names.
    if (r.lib.size() > 8) fail(where + ": library name longer than 8 characters");
    if (r.name.size() > 12) fail(where + ": file name longer than 12 characters");
    if (std::sscanf(f[3].c_str(), "%4d-%2d-%2d", &r.year, &r.month, &r.day) != 3 ||
        r.year < 1980 || r.year > 2107 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > 31)
      fail(where + ": bad date " + f[3]);
    if (std::sscanf(f[4].c_str(), "%2d:%2d:%2d", &r.hour, &r.minute, &r.second) != 3 ||
        r.hour > 23 || r.minute > 59 || r.second > 59 || r.hour < 0 || r.minute < 0 || r.second < 0)
      fail(where + ": bad time " + f[4]);
    for (size_t i = 5; i < f.size(); ++i) {
      // An empty entry would look like the end of the list and hide the entries after it.
      if (f[i].empty()) fail(where + ": empty entry (the list ends by itself)");
      r.entries.push_back(unescape(f[i], where));
    }
    std::string bytes = encode(r);
    // Checked on the encoded bytes, so the 44 fixed bytes and the NULs count towards the limit.
    if (bytes.size() > 4000) fail(where + ": record longer than 4000 bytes");
    out.write(bytes);
  }
  out.finish();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sample" && argc >= 4 && argc <= 6) {
    // SEED defaults to 1 and KEYWORDS to 3; sample itself checks the ranges of COUNT and KEYWORDS.
    sample(std::atol(argv[2]), argv[3], argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : 1,
           argc > 5 ? std::atoi(argv[5]) : 3);
    return 0;
  }
  if (mode == "list" && argc == 4) {
    list(argv[2], argv[3]);
    return 0;
  }
  std::fprintf(stderr,
               "usage: mkfiles sample COUNT OUT [SEED [KEYWORDS]]\n"
               "       mkfiles list LISTING OUT\n");
  // A wrong command line gives 2, while fail ends with 1.
  return 2;
}
