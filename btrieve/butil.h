// butil's pieces: the description file of -create (descfile.cpp), the
// sequential file of -load and -save (seqfile.cpp), the commands (butil.cpp)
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
// (a file without it is accepted). False with `error` ("line N (byte B): ...").
bool parse_sequential(const std::string& text, std::vector<std::string>& records, std::string& error);
void append_sequential(std::string& out, const std::string& record);
constexpr char kEndOfSequential = 0x1A;

// The butil program; returns its exit code.
int butil_main(int argc, char** argv);
// Prints butil's command lines (its usage) to `out`.
void butil_usage(std::FILE* out);

}  // namespace btrieve
