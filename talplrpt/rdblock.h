// The response reader's block reader and field scanner, private to
// rdresp.cpp and its tests.
//
// Contract. The file is cut into blocks of kBlock bytes from its data end
// (the file's last byte is not data: it ends the last line) towards its
// start; a line belongs to the block that holds its start. BlockReader::cut
// hands the lines of block k to a sink from the block's last line to its
// first, as RDRESP reads lines: CRs dropped, a NUL read as a blank, at most
// kLineMax characters, tabs expanded (DETAB); the last line of a block is
// read on from the file; lines of 8 characters or fewer are left out, as
// RDRESP skips them. A block is read in pieces from its end, each just
// before its lines are cut: a read that fails ends the cut with
// Cut::kReadError after the lines of the pieces above it.
// A line handed on may be read 72 bytes from its start and kSlack bytes past
// its end (it lies in the block, or in the reader's line buffer), but is not
// NUL-terminated. scan_fields reads "%8c%d%29s%1s%1s" from a NUL-terminated
// line of more than 8 characters; fast_fields reads the same from a line as
// the sink gets it, or returns false, and where it returns true its result
// is scan_fields'. Nothing here touches shared state but the Source, which
// serialises the reads: each reading thread has its own BlockReader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace rdblock {

constexpr size_t kBlock = size_t{1} << 20;
constexpr size_t kSlack = 80;
constexpr int kLineMax = 254;

// The fields of a line: how many were read ("%8c" always: a line has more
// than 8 characters), and where the user ID and the flags stand in it.
struct Fields {
  int read = 1;
  int question = 0;
  const char* uid = nullptr;
  int uid_length = 0;
  const char* flag1 = nullptr;
  const char* flag2 = nullptr;
};

void scan_fields(const char* line, size_t length, Fields& fields);
bool fast_fields(const char* line, size_t length, Fields& fields);

// The file, shared by the reading threads.
struct Source {
  FILE* file = nullptr;
  std::mutex lock;
  // Reads `want` bytes from `at`.
  bool read(long at, unsigned char* into, size_t want);
};

// The number of blocks of a file of `data_end` bytes of data (at least 1).
long block_count(long data_end);

// Takes a line; false stops the cut.
using LineSink = bool (*)(void* context, const char* text, size_t length);

enum class Cut { kDone, kStopped, kReadError };

struct BlockReader {
  Source* source = nullptr;
  long data_end = 0;
  unsigned char block[kBlock + kSlack] = {};
  char line[kLineMax + 1 + kSlack] = {};

  Cut cut(long k, LineSink sink, void* context);

 private:
  // A block is read in pieces from its end, each marked as it is read, so
  // that its lines are cut while they are still in the cache.
  static constexpr size_t kPiece = 64 * 1024;
  long block_start = 0;
  size_t size = 0;  // of the block
  size_t low = 0;   // bytes [low, size) of the block are read and marked
  // The block's LFs and odd bytes (NUL, tab, a CR not before an LF), a bit
  // a byte.
  uint64_t lfs[kBlock / 64] = {};
  uint64_t odds[kBlock / 64] = {};

  bool reach(size_t at);
  bool clean = true;  // no odd byte in the part read
  // The offset of the block's last LF before word w in `lf`, -1 when there
  // is none, reading on as needed; -1 on a read error.
  int earlier_lf(size_t w, long& lf);
  // Bytes [from, to) of the block are read and hold no odd byte: a line
  // there needs no more than its final CR dropped.
  bool plain(size_t from, size_t to) const;
  bool read_on(long start, int& taken, bool& tabs);
};

// For tests: the number of reading threads RDRESP starts (0: it counts on
// the calling thread alone, as when no thread can be started); -1, the
// default, chooses by the CPUs it may use.
extern int reading_threads;
// For tests: the number of threads the counting is split among (0: one
// counting thread); -1, the default, chooses by the CPUs. counted_split
// tells whether the last reading counted split to its end.
extern int counting_threads;
extern bool counted_split;
// Blocks and fields are scanned with AVX2, 32 bytes at a time, where the
// processor has it (the default); tests clear it for the 16-byte scan.
extern bool wide_scan;

}  // namespace rdblock
