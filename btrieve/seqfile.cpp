// The sequential file of butil -load and -save: per record its decimal
// length, a comma, that many bytes of record, CR LF; Ctrl-Z ends the file.
// parse_sequential also accepts a blank before the comma, a bare LF, and a
// file that ends without Ctrl-Z; append_sequential writes the strict form.
#include <string>

#include "btrieve/butil.h"

namespace btrieve {

bool parse_sequential(const std::string& text, std::vector<std::string>& records, std::string& error) {
  records.clear();
  size_t i = 0;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(records.size() + 1) + " (byte " + std::to_string(i) + "): " + what;
    return false;
  };
  while (i < text.size() && text[i] != kEndOfSequential) {
    size_t length = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      length = length * 10 + size_t(text[i] - '0');
      if (length > 65535) return fail("record length over 65535");
      ++i;
      ++digits;
    }
    if (digits == 0) return fail("a record length (decimal digits) was expected");
    if (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || text[i] != ',') return fail("a comma after the record length was expected");
    ++i;
    if (text.size() - i < length)
      return fail("the file ends inside the record (" + std::to_string(length) + " bytes announced)");
    size_t start = i;
    i += length;
    if (i < text.size() && text[i] == '\r') ++i;
    if (i >= text.size() || text[i] != '\n') return fail("CR LF after the record was expected");
    ++i;
    records.push_back(text.substr(start, length));
  }
  return true;
}

void append_sequential(std::string& out, const std::string& record) {
  out += std::to_string(record.size());
  out += ',';
  out += record;
  out += "\r\n";
}

}  // namespace btrieve
