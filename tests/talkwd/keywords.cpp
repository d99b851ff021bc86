// The keyword records of one file record: SETKEYWORD, SETDATETIME,
// DTKEYTEXT, ISLISTFILE and the field-list walk KWNEXT, on buffers of the
// exact sizes the rebuild run uses (757 and 39 bytes), so a read past them
// shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "talkwd/talkwd.h"

namespace {

struct Buffers {
  std::unique_ptr<uint8_t[]> file{new uint8_t[kFileRecord]};
  std::unique_ptr<uint8_t[]> keyword{new uint8_t[kKeywordRecord]};
  Buffers() {
    std::memset(file.get(), 0, kFileRecord);
    std::memset(keyword.get(), 0xEE, kKeywordRecord);
    KWFILE = file.get();
    KWREC = keyword.get();
    KWFILELEN = kFileRecord;
  }
  ~Buffers() {
    KWFILE = nullptr;
    KWREC = nullptr;
  }
  // A record: status, names, date and time, then the entries of `fields`
  // (entries separated by NUL; the closing empty entry follows).
  void record(char status, const char* lib, const char* name, uint16_t date, uint16_t time,
              const std::string& fields) {
    file[kFileStatus] = static_cast<uint8_t>(status);
    std::strcpy(reinterpret_cast<char*>(&file[kFileLib]), lib);
    std::strcpy(reinterpret_cast<char*>(&file[kFileName]), name);
    file[kFileDate] = static_cast<uint8_t>(date);
    file[kFileDate + 1] = static_cast<uint8_t>(date >> 8);
    file[kFileTime] = static_cast<uint8_t>(time);
    file[kFileTime + 1] = static_cast<uint8_t>(time >> 8);
    std::memcpy(&file[kFileFields], fields.data(), fields.size());
  }
  std::string text() const { return reinterpret_cast<const char*>(&keyword[kKwText]); }
  std::string lib() const { return reinterpret_cast<const char*>(&keyword[kKwLib]); }
  std::string name() const { return reinterpret_cast<const char*>(&keyword[kKwName]); }
};

// The keyword entries the walk finds, as the entries hold them.
std::vector<std::string> walk() {
  std::vector<std::string> found;
  uint16_t offset = kFileFields;
  for (const char* k = KWNEXT(&offset); k != nullptr; k = KWNEXT(&offset)) found.emplace_back(k);
  return found;
}

constexpr uint16_t kDate1991 = 0x1621;  // 1 January 1991, day 4018
constexpr uint16_t kTime140530 = (14 << 11) | (5 << 5) | 15;

struct WalkCase {
  const char* label;
  std::string fields;
  std::vector<std::string> entries;   // texts behind the first "="
  std::vector<std::string> stored;    // keyword fields SETKEYWORD makes of them
};

TEST(Keywords, FieldListWalkAndStoredKeywords) {
  using namespace std::string_literals;
  const WalkCase cases[] = {
      {"modem", "K1=Modem\0"s, {"Modem"}, {"modem"}},
      {"cut to 16", "K2=SuperLongKeywordText\0"s, {"SuperLongKeywordText"}, {"superlongkeyword"}},
      {"no equals", "K3\0"s, {}, {}},
      {"empty keyword", "K4=\0"s, {""}, {""}},
      {"lower-case k", "k5=x\0"s, {}, {}},
      {"second equals kept", "K6=a=b\0"s, {"a=b"}, {"a=b"}},
      {"other names", "WHO=Sysop\0DESC=Fast modem\0"s, {}, {}},
      {"empty list", ""s, {}, {}},
      {"mixed, in order", "WHO=x\0K1=Zip\0K9=UNZIP\0KEY=v1.0\0"s, {"Zip", "UNZIP", "v1.0"},
       {"zip", "unzip", "v1.0"}},
      {"only letters fold", "K1=A-Z[]\xC4\0"s, {"A-Z[]\xC4"}, {"a-z[]\xC4"}},
      {"after the empty entry", "K1=one\0\0K2=two\0"s, {"one"}, {"one"}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.label);
    Buffers b;
    b.record('A', "GAMES", "DOOM.ZIP", kDate1991, kTime140530, c.fields);
    std::vector<std::string> entries = walk();
    EXPECT_EQ(entries, c.entries);
    std::vector<std::string> stored;
    for (const std::string& e : entries) {
      SETKEYWORD(e.c_str());
      stored.push_back(b.text());
      EXPECT_EQ(b.lib(), "GAMES");
      EXPECT_EQ(b.name(), "DOOM.ZIP");
      for (int i = kKwText + static_cast<int>(b.text().size()); i < kKwField; ++i)
        EXPECT_EQ(b.keyword[i], 0) << "keyword padding at " << i;
    }
    EXPECT_EQ(stored, c.stored);
  }
}

TEST(Keywords, FileNameKeywordAndNameFieldsKeepTheirTail) {
  Buffers b;
  b.record('A', "UTIL", "README.TXT", kDate1991, kTime140530, "");
  SETKEYWORD("README.TXT");
  EXPECT_EQ(b.text(), "readme.txt");
  // Only the text up to each terminator is written; the rest keeps its bytes.
  EXPECT_EQ(b.lib(), "UTIL");
  EXPECT_EQ(b.keyword[kKwLib + 5], 0xEE);
  EXPECT_EQ(b.name(), "README.TXT");
  EXPECT_EQ(b.keyword[kKwName + 11], 0xEE);
}

TEST(Keywords, DateTimeKeyword) {
  struct {
    uint16_t date, time;
    const char* text;
  } const cases[] = {
      {kDate1991, kTime140530, "  4018 14:05:30"},
      {0x4353, kTime140530, " 12345 14:05:30"},  // 19 October 2013
      {0x0021, 0, "     0 00:00:00"},           // 1 January 1980, midnight
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char out[16];
    std::memset(out, 'x', sizeof out);
    DTKEYTEXT(out, c.date, c.time);
    EXPECT_STREQ(out, c.text);
    Buffers b;
    b.record('A', "LIB", "FILE.ZIP", c.date, c.time, "");
    SETDATETIME();
    EXPECT_EQ(b.text(), c.text);  // not turned to lower case, starts with a space
    EXPECT_EQ(b.keyword[kKwText + 15], 0);
    EXPECT_EQ(b.keyword[kKwText + 16], 0);
    EXPECT_EQ(b.name(), "FILE.ZIP");
  }
}

TEST(Keywords, ListingFilesAreTheTenReservedNames) {
  struct {
    const char* name;
    int listing;
  } const cases[] = {
      {"LIBS", 1},      {"libs.", 1},      {"LIBS.{T}", 1},   {"FILES", 1},    {"Files.", 1},
      {"FILES.{t}", 1}, {"INDEX", 1},      {"index.", 1},     {"TOPFILES", 1}, {"topfiles.", 1},
      {"INDEX.TXT", 0}, {"README.TXT", 0}, {"INDEX..", 0},    {"", 0},         {"LIB", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ISLISTFILE(c.name), c.listing) << c.name;
  EXPECT_EQ(ISLISTFILE(nullptr), 0);
}

TEST(Keywords, LyingRecordIsReadOnlyInsideItsBuffers) {
  Buffers b;
  // Names without terminators in their fields, and a field list that fills
  // the buffer to its last byte with no closing entry at all.
  std::memset(b.file.get(), 'X', kFileRecord);
  b.file[kFileStatus] = 'A';
  std::memcpy(&b.file[kFileFields], "K1=first", 9);  // terminated entry
  SETKEYWORD("whatever");
  EXPECT_EQ(b.lib(), "XXXXXXXX");
  EXPECT_EQ(b.name(), "XXXXXXXXXXXX");
  EXPECT_EQ(walk(), std::vector<std::string>{"first"});  // the unterminated tail ends the list

  // A record shorter than its fixed part has no field list.
  KWFILELEN = 20;
  EXPECT_TRUE(walk().empty());

  // A short record whose last entry has no final NUL: the record's end ends
  // it, whatever the buffer holds behind the record.
  using namespace std::string_literals;
  const struct {
    const char* label;
    std::string fields;
    std::vector<std::string> entries;
  } short_records[] = {
      {"last entry unterminated", "K1=Alpha\0K2=Modem"s, {"Alpha", "Modem"}},
      {"only entry unterminated", "K1=Modem"s, {"Modem"}},
      {"unterminated, not a keyword", "K1=Alpha\0WHO=x"s, {"Alpha"}},
      {"terminated, no closing entry", "K1=Alpha\0"s, {"Alpha"}},
  };
  for (const auto& c : short_records) {
    SCOPED_TRACE(c.label);
    std::memset(&b.file[kFileFields], 'X', kFileRecord - kFileFields);
    std::memcpy(&b.file[kFileFields], c.fields.data(), c.fields.size());
    KWFILELEN = static_cast<uint16_t>(kFileFields + c.fields.size());
    EXPECT_EQ(walk(), c.entries);
  }

  // A cut record: its forced last zero terminates its last entry.
  KWFILELEN = kFileRecord;
  std::memset(&b.file[kFileFields], 'a', kFileRecord - kFileFields);
  std::memcpy(&b.file[kFileRecord - 6], "K=cut", 5);
  b.file[kFileFields + 10] = 0;
  b.file[kFileRecord - 7] = 0;
  b.file[kFileRecord - 1] = 0;
  EXPECT_EQ(walk(), std::vector<std::string>{"cut"});
}

}  // namespace
