// The sequences that select the EGA colours' stand-in numbers, rewritten to
// 24-bit colour in the bytes for the terminal.
#include "platform/direct_colour.h"

#include <cctype>

namespace platform {

// With number 9 and rgb 0xFF5555, ESC[38;5;9m becomes ESC[38;2;255;85;85m. Only the first whole
// match is rewritten, and a foreground match is taken before a background one.
std::string direct_form(std::string_view sgr, int number, uint32_t rgb) {
  const std::string digits = std::to_string(number);
  for (const char* layer : {"38;5;", "48;5;"}) {
    const std::string indexed = layer + digits;
    for (size_t at = sgr.find(indexed); at != std::string_view::npos;
         at = sgr.find(indexed, at + 1)) {
      // A whole parameter: not 138;5;1 for 38;5;1, nor 38;5;130 for 38;5;13.
      const size_t end = at + indexed.size();
      if (at > 0 && std::isdigit(static_cast<unsigned char>(sgr[at - 1]))) continue;
      if (end < sgr.size() && std::isdigit(static_cast<unsigned char>(sgr[end]))) continue;
      std::string out(sgr.substr(0, at));
      out += layer[0] == '3' ? "38;2;" : "48;2;";
      out += std::to_string(rgb >> 16 & 0xFF) + ';' + std::to_string(rgb >> 8 & 0xFF) + ';' +
             std::to_string(rgb & 0xFF);
      out += sgr.substr(end);
      return out;
    }
  }
  return {};
}

// A sequence cut off at the end of `bytes` matches no entry and passes through unchanged, so each
// call needs its sequences whole.
std::string replace_sequences(std::string_view bytes, const SequenceMap& map) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t esc = bytes.find('\033', at);
    if (esc == std::string_view::npos) break;
    out.append(bytes.substr(at, esc - at));
    const std::string_view rest = bytes.substr(esc);
    const std::pair<std::string, std::string>* best = nullptr;
    // The map has no required order, so every entry is tried; of two equal keys the earlier one
    // wins.
    for (const auto& entry : map)
      if (!entry.first.empty() && rest.starts_with(entry.first) &&
          (!best || entry.first.size() > best->first.size()))
        best = &entry;
    if (best) {
      out += best->second;
      // Resumes behind the matched input, so a replacement is never itself searched.
      at = esc + best->first.size();
    } else {
      // Stepping over the ESC alone guarantees progress; the bytes after it are copied by the next
      // append.
      out += '\033';
      at = esc + 1;
    }
  }
  out.append(bytes.substr(at));
  return out;
}

}  // namespace platform
