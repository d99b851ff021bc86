// The message-file compiler and lister: the source reader (mcvsrc.cpp), the
// .mcv writer and reader (mcvfile.cpp) and the command line (main.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mcv {

// Messages by number; an entry that the source never named is a gap.
struct Message {
  bool defined = false;
  int line = 0;       // source line where it was defined (errors)
  std::string text;   // the bytes before the terminator, never holding NUL
};

// At most 16,383 table entries (the reader allocates 4 x N in 16 bits), so the
// highest message number is 16,381.
constexpr int kMaxMessages = 16382;

// Parses a source; on failure returns false with "LINE: what" in `error`.
bool parse_source(const std::string& source, std::vector<Message>& messages, std::string& error);

// The file image: count N (messages + 1), N 32-bit positions, the texts each
// with its NUL; a gap is stored as an empty text. False with `error` when a
// text is too long for the 16-bit lengths the readers take.
bool build_image(const std::vector<Message>& messages, std::string& image, std::string& error);

// Writes `data` to `path` through a temporary file in the same directory and a
// rename, so that a failure leaves any old file untouched.
bool write_atomically(const std::string& path, const std::string& data, std::string& error);

// One listed message: what the readers get for it, or why they cannot.
struct Listed {
  std::string text;    // the bytes up to the first NUL of the stored range
  std::string problem; // empty when the message reads cleanly
};

// Reads a file image the way the readers do; false with `error` when the
// header itself is unreadable (count or table).
bool read_image(const std::string& image, std::vector<Listed>& messages, std::string& error);

// The source form of one message, such that parse_source gives the text back.
std::string source_form(int number, const std::string& text);

}  // namespace mcv
