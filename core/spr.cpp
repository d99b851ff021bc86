// SPR: formats a short text with the run-time library's rules into the next
// of four 80-byte buffers, used in turn, so that the last four results are
// valid together. A result of 80 characters or more is a programming error:
// the fatal "SPR OVERSIZE" report with the whole text. Reads and writes no
// files.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"

namespace {

constexpr int kSize = 80;
char buffers[4][kSize];
int16_t last = 0;

}  // namespace

char* SPR(const char* format, ...) {
  last = static_cast<int16_t>((last + 1) & 3);
  char* buffer = buffers[last];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Bounded to the buffer; the count is that of the complete text.
  const int length = std::vsnprintf(buffer, kSize, format, args);
  va_end(args);
  if (length < kSize && length >= 0) {
    va_end(again);
    return buffer;
  }
  // The whole text for the report, in scratch space of its own (the report
  // does not return, so the block is never released).
  char* whole = length > 0 ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1)) : nullptr;
  if (whole != nullptr) std::vsnprintf(whole, static_cast<size_t>(length) + 1, format, again);
  va_end(again);
  CATASTRO("SPR OVERSIZE: \"%s\"", whole != nullptr ? whole : buffer);
}
