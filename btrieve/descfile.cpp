// parse_description: butil -create's description file made into a create
// buffer. Elements are keyword=value, separated by blanks, tabs or line ends,
// keywords in either case. File part first:
//   record= (4-4088) variable=y|n truncate=y|n compress=y|n key= (0-119)
//   page= (512-4096, a multiple of 512) allocation= replace=y|n
//   dupkey= data= fthreshold= (accepted, no effect here)
// then one group per key segment, each opened by position=:
//   position= (1-based) length= duplicates=y|n modifiable=y|n type=
//   descending=y|n alternate=y|n caseinsensitive=y|n repeatdup=y|n manual=y|n
//   null=y|n value= (null value, hex) segment=y|n (another segment follows)
//   name= (alternate collating sequence file, accepted, no effect here)
// type= takes a type name or its first three letters or more (string,
// integer, float, date, time, decimal, money, logical, numeric, bfloat,
// lstring, zstring, note, lvar, unsigned binary as "unsigned" or "ubinary",
// autoincrement).
#include <cctype>
#include <cstring>
#include <map>

#include "btrieve/butil.h"
#include "btrieve/engine.h"

namespace btrieve {

namespace {

// Splits the text into Elements that remember their line, then walks the list with a single index.
// The file part runs up to the first position= and fills the leading block of the buffer; from
// there each position= starts another block of the same size, appended in the order given. Values
// are checked as they are met, and the first failure ends the parse with its message in error. A
// complete buffer must still pass parse_spec before the call succeeds.
struct Element {
  std::string keyword, value;
  int line = 1;
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int type_code(const std::string& v) {
  static const std::pair<const char*, int> names[] = {
      {"string", 0}, {"integer", 1}, {"float", 2}, {"date", 3}, {"time", 4}, {"decimal", 5},
      {"money", 6}, {"logical", 7}, {"numeric", 8}, {"bfloat", 9}, {"lstring", 10},
      {"zstring", 11}, {"note", 12}, {"lvar", 13}, {"unsigned", 14}, {"ubinary", 14},
      {"unsignedbinary", 14}, {"unsigned_binary", 14}, {"autoincrement", 15}};
  std::string t = lower(v);
  // One or two letters can fit several names, as "d" fits date and decimal, and an empty value
  // would match the first entry.
  if (t.size() < 3) return -1;
  // Only the length of t is compared, so "dec" gives 5, while "dates" fails because the name ends
  // first.
  for (auto& [name, code] : names)
    if (std::strncmp(name, t.c_str(), t.size()) == 0) return code;
  return -1;
}

}  // namespace

// On false, error holds the reason, and spec and replace may already have been changed, so they
// count only after true.
bool parse_description(const std::string& text, std::string& spec, bool& replace, std::string& error) {
  std::vector<Element> elements;
  int line = 1;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\n') { ++line; ++i; continue; }
    if (c == ' ' || c == '\t' || c == '\r' || c == kEndOfSequential) { ++i; continue; }
    size_t start = i;
    while (i < text.size() && !std::strchr(" \t\r\n", text[i])) ++i;
    std::string word = text.substr(start, i - start);
    size_t eq = word.find('=');
    // No blank may stand beside the equals sign: "record = 100" becomes three words and the first
    // is refused. An empty value passes here and is left to the check of its keyword.
    if (eq == std::string::npos || eq == 0) {
      error = "line " + std::to_string(line) + ": \"" + word + "\" is not keyword=value";
      return false;
    }
    // The first equals sign divides the word, so the value may contain more of them. The value
    // keeps its case for the error messages.
    elements.push_back({lower(word.substr(0, eq)), word.substr(eq + 1), line});
  }

  auto fail = [&](const Element& e, const std::string& what) {
    error = "line " + std::to_string(e.line) + ": " + e.keyword + "=" + e.value + ": " + what;
    return false;
  };
  // Only digits pass, so a sign or an empty value is refused and the result cannot be negative,
  // which leaves -1 free to mean "not given". The limit of six digits keeps atol within range.
  auto number = [](const std::string& v, long& out) {
    if (v.empty() || v.size() > 6) return false;
    for (char c : v)
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = std::atol(v.c_str());
    return true;
  };
  auto yes_no = [](const std::string& v, bool& out) {
    std::string l = lower(v);
    if (l == "y" || l == "yes") { out = true; return true; }
    if (l == "n" || l == "no") { out = false; return true; }
    return false;
  };

  long record = -1, keys = -1, page = -1, allocation = 0;
  bool variable = false, truncate = false, compress = false;
  replace = false;
  size_t i = 0;
  // A keyword repeated in this part replaces the earlier value: record=100 record=200 gives 200.
  // The index stays on the first position= for the segment loop.
  for (; i < elements.size() && elements[i].keyword != "position"; ++i) {
    const Element& e = elements[i];
    bool flag = false;
    if (e.keyword == "record") {
      if (!number(e.value, record) || record < 4 || record > 4088) return fail(e, "the record length must be 4 to 4088");
    } else if (e.keyword == "key") {
      if (!number(e.value, keys) || keys > 119) return fail(e, "the number of keys must be 0 to 119");
    } else if (e.keyword == "page") {
      if (!number(e.value, page) || page < 512 || page > 4096 || page % 512)
        return fail(e, "the page size must be 512 to 4096, a multiple of 512");
    } else if (e.keyword == "allocation") {
      if (!number(e.value, allocation) || allocation > 65535) return fail(e, "the allocation must be 0 to 65535 pages");
    } else if (e.keyword == "variable" || e.keyword == "truncate" || e.keyword == "compress" ||
               e.keyword == "replace" || e.keyword == "data") {
      if (!yes_no(e.value, flag)) return fail(e, "y or n expected");
      if (e.keyword == "variable") variable = flag;
      if (e.keyword == "truncate") truncate = flag;
      if (e.keyword == "compress") compress = flag;
      if (e.keyword == "replace") replace = flag;
    } else if (e.keyword == "dupkey" || e.keyword == "fthreshold") {
      // reserved duplicate pointers and free-space threshold: no effect here
    } else {
      return fail(e, "unknown keyword in the file part");
    }
  }
  // Zero is a valid number of keys, so the test is for -1. The three names differ in their first
  // letter, which picks the variable. The message gives the line of the first position=, or the
  // last line when there is none.
  for (const char* needed : {"record", "key", "page"}) {
    if ((needed[0] == 'r' && record < 0) || (needed[0] == 'k' && keys < 0) || (needed[0] == 'p' && page < 0)) {
      error = "line " + std::to_string(i < elements.size() ? elements[i].line : line) + ": " + needed +
              "= is missing from the file part";
      return false;
    }
  }

  spec.assign(kSpecSize, '\0');
  auto put = [&](size_t at, uint16_t v) { std::memcpy(spec.data() + at, &v, 2); };
  put(0, uint16_t(record));
  put(2, uint16_t(page));
  put(4, uint16_t(keys));
  // The allocation bit follows from a page count above zero: variable=y with allocation=10 gives
  // 0x05 here and 10 at offset 14.
  put(10, uint16_t((variable ? 0x01 : 0) | (truncate ? 0x02 : 0) | (allocation ? 0x04 : 0) | (compress ? 0x08 : 0)));
  put(14, uint16_t(allocation));

  long keys_seen = 0;
  while (i < elements.size()) {
    const Element& first = elements[i];
    std::string seg(kSpecSize, '\0');
    long position = -1, length = -1;
    // Set for every segment, even without type=, where code 0 (string) is stored.
    uint16_t flags = kExtendedType;
    int type = 0;
    bool more = false;
    std::map<std::string, bool> seen;
    for (; i < elements.size(); ++i) {
      const Element& e = elements[i];
      // The first position= belongs to this segment; the next one ends it and stays unread for the
      // following turn. Other keywords given twice are refused.
      if (e.keyword == "position" && seen.count("position")) break;
      if (seen[e.keyword]) return fail(e, "given twice for this segment");
      seen[e.keyword] = true;
      bool flag = false;
      if (e.keyword == "position") {
        if (!number(e.value, position) || position < 1) return fail(e, "the position must be 1 or more");
        if (position > record) return fail(e, "the position lies beyond the record length");
      } else if (e.keyword == "length") {
        if (!number(e.value, length) || length < 1 || length > 255) return fail(e, "the length must be 1 to 255");
      } else if (e.keyword == "type") {
        type = type_code(e.value);
        if (type < 0) return fail(e, "unknown key type");
      } else if (e.keyword == "value") {
        char* endp = nullptr;
        std::string v = lower(e.value);
        if (v.rfind("0x", 0) == 0) v = v.substr(2);
        unsigned long n = std::strtoul(v.c_str(), &endp, 16);
        // "0x20" has become "20" by now and is stored as the byte 32; a bare "0x" leaves nothing
        // and is refused, as is any character where the hex digits stop.
        if (v.empty() || v.size() > 2 || *endp) return fail(e, "the null value must be one byte in hex");
        seg[11] = static_cast<char>(n);
      } else if (e.keyword == "name") {
        // file of an alternate collating sequence: keys compare as bytes here
      } else {
        static const std::pair<const char*, uint16_t> bits[] = {
            {"duplicates", kDuplicates}, {"modifiable", kModifiable}, {"null", kNullKey},
            {"segment", kSegmented}, {"alternate", 0x0020}, {"descending", kDescending},
            {"caseinsensitive", kCaseInsensitive}, {"repeatdup", 0x0080}, {"manual", 0x0200}};
        bool known = false;
        for (auto& [name, bit] : bits) {
          if (e.keyword != name) continue;
          known = true;
          if (!yes_no(e.value, flag)) return fail(e, "y or n expected");
          if (flag) flags = uint16_t(flags | bit);
          // Remembers whether another segment must follow, for the key count below.
          if (bit == kSegmented) more = flag;
        }
        if (!known) return fail(e, "unknown keyword in a key segment");
      }
    }
    if (length < 0) return fail(first, "length= is missing for this segment");
    // Positions count from 1, hence the minus one: position 10 with length 5 ends at byte 14,
    // which fits a record of 14 but not of 13.
    if (position + length - 1 > record) return fail(first, "the segment reaches beyond the record length");
    // Two bytes are enough for both numbers, since the position is at most the record length
    // (4088) and the length at most 255.
    std::memcpy(seg.data(), &position, 2);
    std::memcpy(seg.data() + 2, &length, 2);
    std::memcpy(seg.data() + 4, &flags, 2);
    seg[10] = static_cast<char>(type);
    spec += seg;
    // A key is counted at its last segment, so two segments with segment=y on the first make one
    // key, to be declared as key=1.
    if (!more) ++keys_seen;
    if (!more && i >= elements.size()) break;
    if (more && i >= elements.size()) return fail(first, "segment=y but no further segment follows");
  }
  if (keys_seen != keys) {
    error = "line " + std::to_string(line) + ": key=" + std::to_string(keys) + " but the description defines " +
            std::to_string(keys_seen) + " key" + (keys_seen == 1 ? "" : "s");
    return false;
  }
  FileSpec check;
  // Rules that concern the keys as a whole are left to parse_spec; only its status is used, and
  // the parsed form is dropped.
  int status = parse_spec(reinterpret_cast<const uint8_t*>(spec.data()), spec.size(), check);
  if (status != kOk) {
    error = "the keys are not possible: status " + std::to_string(status) + " (" + status_text(status) + ")";
    return false;
  }
  return true;
}

}  // namespace btrieve
