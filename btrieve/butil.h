// butil's pieces: the description file of -create (descfile.cpp), the
// sequential file of -load, -save and -recover (seqfile.cpp), the commands (butil.cpp)
// and the statuses in words (statustext.cpp).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace btrieve {

const char* status_text(int status);

// Parses a description file's text into a create buffer (file specification
// and segment specifications). False with `error` ("line N: ...") when the
// text is wrong. `replace` is the description's replace= choice.
bool parse_description(const std::string& text, std::string& spec, bool& replace, std::string& error);

// Sequential files: "length,bytes" and CR LF per record, Ctrl-Z at the end
// (a file without it is accepted).
constexpr char kEndOfSequential = 0x1A;

// Reads a sequential file one record at a time, in constant memory.
class SeqReader {
 public:
  enum Result { kRecord, kEnd, kError };
  explicit SeqReader(std::FILE* in);
  // The next record; kError with error() "record N, line L (byte B): what".
  Result next(std::string& record);
  const std::string& error() const { return error_; }
  // Of the record last read: its number (from 1), the line it starts on
  // (from 1) and its first byte (from 0).
  size_t number() const { return number_; }
  size_t line() const { return start_line_; }
  uint64_t offset() const { return start_offset_; }

 private:
  static constexpr size_t kBuffer = 1 << 16;
  int peek();
  int take();
  Result fail(const std::string& what);
  std::FILE* in_;
  std::vector<char> buffer_;
  size_t at_ = 0, filled_ = 0;
  uint64_t offset_ = 0, start_offset_ = 0;
  size_t line_ = 1, start_line_ = 1, number_ = 0;
  std::string error_;
};

// A whole text read with SeqReader. False with `error` when it is wrong.
bool parse_sequential(const std::string& text, std::vector<std::string>& records, std::string& error);
void append_sequential(std::string& out, const std::string& record);

// The butil program; returns its exit code.
int butil_main(int argc, char** argv);
// Prints butil's command lines (its usage) to `out`.
void butil_usage(std::FILE* out);

}  // namespace btrieve
