// The message source reader and its inverse: parse_source turns the text
// source of a message file into numbered messages (README.md beside this file
// describes the format), source_form writes one message back in that format.
// Nothing here touches the disk.
#include <cctype>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "tools/mcv/mcv.h"

namespace mcv {
namespace {

// Reads a source in one pass, line by line, with one piece of state: whether a <<TAG block is
// open. Outside a block a line is blank, a comment, a directive or a numbered message; inside, it
// is text until the closing tag. Both kinds of text go through unescape, which yields code page
// 437 bytes, and are stored by define, which refuses a second use of a number. The first error
// ends the pass. In the other direction, source_form picks the one-line or the block form and has
// escaped protect whatever the reader would take differently.
std::string at_line(int line, const std::string& what) { return std::to_string(line) + ": " + what; }

// Pre: in[i] is a byte above 7Fh. Decodes one UTF-8 character into its code
// page 437 code; i moves to its last byte. -1: not UTF-8; -2: no such code.
int cp437_of_utf8(const std::string& in, size_t& i, char32_t& point) {
  // On a decoding failure i stays where it was; on success it stops on the character's last byte,
  // since the caller's loop adds the final step.
  const platform::Utf8Step c = platform::utf8_decode(std::string_view(in).substr(i));
  if (c.kind != platform::Utf8Step::Kind::point) return -1;
  point = c.point;
  i += c.length - 1;
  const int code = platform::cp437_from_unicode(point);
  // Code 0 counts as having no character, because a message cannot hold NUL.
  return code <= 0 ? -2 : code;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of one source line with its escapes resolved. `joined` is
// set when the line ends in the continuation backslash.
bool unescape(const std::string& in, int line, std::string& out, bool& joined, std::string& error) {
  joined = false;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '\0') {
      error = at_line(line, "a NUL byte cannot be inside a message");
      return false;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
      char32_t point = 0;
      const int code = cp437_of_utf8(in, i, point);
      if (code == -1) {
        error = at_line(line, "bytes that are not UTF-8 (write \\xHH for a byte above 7Fh)");
        return false;
      }
      if (code == -2) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(point));
        error = at_line(line, std::string(hex) + " has no code page 437 character (write \\xHH for a byte)");
        return false;
      }
      out += static_cast<char>(code);
      continue;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // Escapes are consumed in pairs, so a line ending in two backslashes yields one backslash and
    // is not joined; a single one left at the end is the continuation mark.
    if (i + 1 == in.size()) {
      joined = true;
      return true;
    }
    char e = in[++i];
    switch (e) {
      case 'e': out += '\x1b'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 's': out += ' '; break;
      case '\\': out += '\\'; break;
      case 'x': {
        // A digit beyond the end of the line counts as invalid, so "\x4" at the end is refused.
        // "\x1B" gives 1 * 16 + 11 = 27.
        int hi = i + 1 < in.size() ? hex_value(in[i + 1]) : -1;
        int lo = i + 2 < in.size() ? hex_value(in[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = at_line(line, "\\x needs two hexadecimal digits");
          return false;
        }
        int value = hi * 16 + lo;
        if (value == 0) {
          error = at_line(line, "\\x00: a NUL byte cannot be inside a message");
          return false;
        }
        out += static_cast<char>(value);
        // i stands on the x; two steps reach the second digit and the loop moves past it.
        i += 2;
        break;
      }
      default:
        error = at_line(line, std::string("unknown escape \\") + e +
                                  " (use \\e \\r \\n \\t \\s \\\\ or \\xHH)");
        return false;
    }
  }
  return true;
}

bool is_tag(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

bool parse_source(const std::string& source, std::vector<Message>& messages, std::string& error) {
  messages.clear();
  // Put between the lines of a block, as set by the latest @lineend above it. One-line messages
  // get no line end.
  std::string line_end = "\n";
  // An open <<TAG block.
  bool in_block = false;
  std::string tag;
  int block_number = 0, block_line = 0;
  std::string block_text;
  bool block_first = true, block_joined = false;

  // Stores one message, growing the table as needed: number 5 in an empty table makes six entries,
  // with 0 to 4 left as gaps. Messages may therefore come in any order.
  auto define = [&](int number, int line, std::string text) -> bool {
    if (static_cast<int>(messages.size()) <= number) messages.resize(number + 1);
    if (messages[number].defined) {
      error = at_line(line, "message " + std::to_string(number) + " is already defined on line " +
                                std::to_string(messages[number].line));
      return false;
    }
    messages[number] = Message{true, line, std::move(text)};
    return true;
  };

  size_t pos = 0;
  int line_no = 0;
  while (pos < source.size()) {
    size_t nl = source.find('\n', pos);
    std::string line = source.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? source.size() : nl + 1;
    ++line_no;
    // Drops the CR of a CR LF source, so that tags match and the source's own line ends do not get
    // into the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();

    if (in_block) {
      // The closing tag must fill the line exactly, without spaces around it, and is compared
      // before escapes are resolved.
      if (line == tag) {
        // A backslash on the line before the tag has nothing to join, so the error names that
        // earlier line.
        if (block_joined) {
          error = at_line(line_no - 1, "continuation backslash on the last line of a block");
          return false;
        }
        if (!define(block_number, block_line, block_text)) return false;
        in_block = false;
        continue;
      }
      // The line end goes in front of a line, not behind it, so the last line gets none. Lines "a"
      // and "b" give "a", line end, "b"; a text that ends in a line end needs an empty last line
      // in the block.
      if (!block_first && !block_joined) block_text += line_end;
      block_first = false;
      if (!unescape(line, line_no, block_text, block_joined, error)) return false;
      continue;
    }

    std::string t = trimmed(line);
    // A comment needs its # in the first column. Within a block this test is not reached, so blank
    // lines and lines starting with # are text there.
    if (t.empty() || line[0] == '#') continue;
    if (line[0] == '@') {
      std::string word = trimmed(line.substr(1));
      if (word.rfind("lineend", 0) == 0 && (word.size() == 7 || word[7] == ' ' || word[7] == '\t')) {
        std::string kind = trimmed(word.substr(7));
        if (kind == "lf") line_end = "\n";
        else if (kind == "crlf") line_end = "\r\n";
        else if (kind == "cr") line_end = "\r";
        else {
          error = at_line(line_no, "@lineend takes lf, crlf or cr, not \"" + kind + "\"");
          return false;
        }
        continue;
      }
      error = at_line(line_no, "unknown directive \"" + line + "\" (only @lineend)");
      return false;
    }
    size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == 0 || i >= line.size() || line[i] != ':') {
      error = at_line(line_no, "expected \"NUMBER: text\", \"NUMBER: <<TAG\", \"# comment\" or \"@lineend\"");
      return false;
    }
    // The digit count is tested first, so that stoi gets at most five digits and cannot overflow.
    if (i > 5 || std::stoi(line.substr(0, i)) > kMaxMessages - 1) {
      error = at_line(line_no, "message number " + line.substr(0, i) + " is above " +
                                   std::to_string(kMaxMessages - 1));
      return false;
    }
    int number = std::stoi(line.substr(0, i));
    std::string rest = line.substr(i + 1);
    // One space after the colon belongs to the notation; further spaces are part of the text.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    // "<<" followed by anything but a tag of letters, digits and underscores is ordinary text.
    if (rest.size() > 2 && rest.compare(0, 2, "<<") == 0 && is_tag(rest.substr(2))) {
      in_block = true;
      tag = rest.substr(2);
      block_number = number;
      block_line = line_no;
      block_text.clear();
      block_first = true;
      block_joined = false;
      // Testing here reports a duplicate before an error inside the block's body can.
      if (number < static_cast<int>(messages.size()) && messages[number].defined) {
        error = at_line(line_no, "message " + std::to_string(number) + " is already defined on line " +
                                     std::to_string(messages[number].line));
        return false;
      }
      continue;
    }
    std::string text;
    bool joined = false;
    if (!unescape(rest, line_no, text, joined, error)) return false;
    if (joined) {
      error = at_line(line_no, "a continuation backslash works only inside a <<TAG block");
      return false;
    }
    if (!define(number, line_no, text)) return false;
  }
  // The source ended inside a block; the error points to the line that opened it, since the end
  // says little about the cause.
  if (in_block) {
    error = at_line(block_line, "block of message " + std::to_string(block_number) +
                                    " has no closing line \"" + tag + "\"");
    return false;
  }
  return true;
}

namespace {

// One line's bytes in source notation; `last` marks the end of the line, where
// a space would be invisible and a backslash would continue the line.
std::string escaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case 0x1b: out += "\\e"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      case ' ':
        out += i + 1 == text.size() ? "\\s" : " ";
        continue;
      default: break;
    }
    // Above 7Fh the glyph itself, when it reads back as the same code; the
    // control range, 7Fh and the invisible FFh as escapes.
    if (c >= 0x80 && c != 0xFF &&
        platform::cp437_from_unicode(platform::cp437_unicode(c)) == c) {
      out += platform::cp437_utf8(c);
      continue;
    }
    // Also catches codes above 7Fh whose glyph does not convert back to the same code.
    if (c < 0x20 || c >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string source_form(int number, const std::string& text) {
  std::string head = std::to_string(number) + ":";
  if (text.find('\n') == std::string::npos) {
    if (text.empty()) return head + "\n";
    std::string body = escaped(text);
    // A text that begins with "<<" could be read as the start of a block, so its first character
    // is written as an escape: "<<END" becomes "\x3C<END".
    if (body.compare(0, 2, "<<") == 0) body = "\\x3C" + body.substr(1);
    return head + " " + body + "\n";
  }
  // A text with n line feeds gives n + 1 lines, the last one empty when the text ends in a line
  // feed. A CR before a line feed comes out as \r, so the listing relies on the default lf line
  // end.
  std::vector<std::string> lines;
  size_t from = 0;
  for (;;) {
    size_t nl = text.find('\n', from);
    lines.push_back(escaped(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from)));
    if (nl == std::string::npos) break;
    from = nl + 1;
  }
  std::string tag = "END";
  // Tries END, END1, END2 and so on until no line equals the tag. The escaped lines are compared,
  // as parse_source also looks for the tag before resolving escapes.
  for (int n = 1;; ++n) {
    bool clash = false;
    for (const auto& l : lines) clash = clash || l == tag;
    if (!clash) break;
    tag = "END" + std::to_string(n);
  }
  std::string out = head + " <<" + tag + "\n";
  for (const auto& l : lines) out += l + "\n";
  return out + tag + "\n";
}

}  // namespace mcv
