// The keyword records the rebuild makes of a sequential file of file records
// (as `butil -load` takes it), built with the rebuild's own routines, for the
// baselines that store the same rows without the record manager: for each
// approved record its file-name keyword, its date/time keyword (not for a
// list file) and one per keyword entry, 39 bytes each, in file order.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "talkwd/talkwd.h"

// Ends the program with "PROGRAM: bad sequential file" (or cannot read) on
// a file it cannot take.
inline std::vector<uint8_t> keyword_rows(const char* path, const char* program) {
  auto fail = [&](const char* what) {
    std::fprintf(stderr, "%s: %s\n", program, what);
    std::exit(1);
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read the sequential file");
  std::string seq((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  uint8_t file[kFileRecord];
  uint8_t keyword[kKeywordRecord] = {};
  KWFILE = file;
  KWREC = keyword;
  std::vector<uint8_t> rows;
  size_t at = 0;
  while (at < seq.size() && seq[at] != '\x1A') {
    size_t comma = seq.find(',', at);
    if (comma == std::string::npos) fail("bad sequential file");
    size_t length = std::strtoul(seq.c_str() + at, nullptr, 10);
    if (comma + 1 + length > seq.size()) fail("bad sequential file");
    size_t take = length < kFileRecord ? length : kFileRecord;
    std::memset(file, 0, sizeof file);
    std::memcpy(file, seq.data() + comma + 1, take);
    if (length > kFileRecord) file[kFileRecord - 1] = 0;
    KWFILELEN = static_cast<uint16_t>(take);
    at = comma + 1 + length + 2;  // CR LF
    if (file[kFileStatus] != 'A') continue;
    char name[kNameChars + 1] = {};
    for (int i = 0; i < kNameChars && file[kFileName + i]; ++i)
      name[i] = static_cast<char>(file[kFileName + i]);
    auto add = [&] { rows.insert(rows.end(), keyword, keyword + kKeywordRecord); };
    SETKEYWORD(name);
    add();
    if (!ISLISTFILE(name)) {
      SETDATETIME();
      add();
    }
    uint16_t offset = kFileFields;
    for (const char* k = KWNEXT(&offset); k != nullptr; k = KWNEXT(&offset)) {
      SETKEYWORD(k);
      add();
    }
  }
  return rows;
}
