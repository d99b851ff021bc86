// The sequential file of butil -load, -save and -recover: per record its
// decimal length, a comma, that many bytes of record, CR LF; Ctrl-Z ends the
// file. SeqReader reads one record at a time from a stream (memory does not
// grow with the file) and also accepts a blank before the comma, a bare LF,
// and a file that ends without Ctrl-Z; it knows each record's number, the
// line it starts on (a record may hold LF bytes itself) and its byte offset.
// parse_sequential reads a whole text with it; append_sequential writes the
// strict form.
#include <cstdio>
#include <string>

#include "btrieve/butil.h"

namespace btrieve {

SeqReader::SeqReader(std::FILE* in) : in_(in), buffer_(kBuffer) {}

int SeqReader::peek() {
  if (at_ == filled_) {
    filled_ = in_ ? std::fread(buffer_.data(), 1, buffer_.size(), in_) : 0;
    at_ = 0;
    if (filled_ == 0) return -1;
  }
  return static_cast<unsigned char>(buffer_[at_]);
}

int SeqReader::take() {
  int c = peek();
  if (c < 0) return c;
  ++at_;
  ++offset_;
  if (c == '\n') ++line_;
  return c;
}

SeqReader::Result SeqReader::fail(const std::string& what) {
  error_ = "record " + std::to_string(number_) + ", line " + std::to_string(line_) + " (byte " +
           std::to_string(offset_) + "): " + what;
  return kError;
}

SeqReader::Result SeqReader::next(std::string& record) {
  record.clear();
  int c = peek();
  if (c < 0 || c == kEndOfSequential) {
    if (in_ && std::ferror(in_)) {
      ++number_;
      return fail("the file cannot be read");
    }
    return kEnd;
  }
  ++number_;
  start_line_ = line_;
  start_offset_ = offset_;
  size_t length = 0, digits = 0;
  for (c = peek(); c >= '0' && c <= '9'; c = peek()) {
    length = length * 10 + size_t(c - '0');
    if (length > 65535) return fail("record length over 65535");
    take();
    ++digits;
  }
  if (digits == 0) return fail("a record length (decimal digits) was expected");
  if (peek() == ' ') take();
  if (peek() != ',') return fail("a comma after the record length was expected");
  take();
  uint64_t data_at = offset_;
  size_t data_line = line_;
  record.reserve(length);
  while (record.size() < length) {
    if (at_ == filled_ && peek() < 0) {
      offset_ = data_at;  // said of the record's first byte, as announced
      line_ = data_line;
      return fail("the file ends inside the record (" + std::to_string(length) + " bytes announced)");
    }
    size_t n = filled_ - at_;
    if (n > length - record.size()) n = length - record.size();
    for (size_t i = 0; i < n; ++i)
      if (buffer_[at_ + i] == '\n') ++line_;
    record.append(buffer_.data() + at_, n);
    at_ += n;
    offset_ += n;
  }
  if (peek() == '\r') take();
  if (peek() != '\n') return fail("CR LF after the record was expected");
  take();
  return kRecord;
}

bool parse_sequential(const std::string& text, std::vector<std::string>& records, std::string& error) {
  records.clear();
  if (text.empty()) return true;
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  if (!in) {
    error = "cannot read the text";
    return false;
  }
  SeqReader reader(in);
  std::string record;
  SeqReader::Result r;
  while ((r = reader.next(record)) == SeqReader::kRecord) records.push_back(record);
  std::fclose(in);
  if (r == SeqReader::kError) error = reader.error();
  return r == SeqReader::kEnd;
}

void append_sequential(std::string& out, const std::string& record) {
  out += std::to_string(record.size());
  out += ',';
  out += record;
  out += "\r\n";
}

}  // namespace btrieve
