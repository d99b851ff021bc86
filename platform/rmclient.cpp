// The hand-over to the resident record manager: rm_present (what vector 7Bh's
// offset 0033h says) and rm_interrupt (interrupt 7Bh). One connection to the
// `btrieve` program is made on first use and kept for the program's life, so
// the presence test costs nothing once the manager has answered.
//
// The parameter block as the PC had it, with full pointers:
//   data buffer, data buffer length (the manager writes back the length it
//   returned), position block + 38 (90 bytes), position block (38 bytes),
//   operation code, key buffer, key buffer length (always 255), key number
//   (open mode for open, create mode for create), status word, id 6176h.
// The key buffer's real size comes beside the block. The two halves of the
// position block travel joined as one 128-byte block. What comes back is
// written into the program's buffers, never more bytes than each one holds;
// when the manager cannot be reached the status is 20. A runtime directory or
// a listener that is not this user's own is never sent a byte: the manager
// reads as absent and the reason is told on standard error at exit.
#include "platform/rmclient.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "btrieve/protocol.h"

namespace platform {

namespace {

constexpr size_t kFcbPart = 38;  // the bytes before `position_plus38`
constexpr int16_t kInactive = btrieve::kInactive;

// The connection of this process: a child made by fork must not talk over
// its parent's channel, so it starts its own. The fork handler tells a child
// so, which spares every call a look at the process number.
bool forked = false;

void note_fork() { forked = true; }

btrieve::Connection& connection() {
  static btrieve::Connection c;
  static const bool told_of_forks = pthread_atfork(nullptr, nullptr, note_fork) == 0;
  static pid_t owner = getpid();
  if (forked || (!told_of_forks && owner != getpid())) {
    c.close();
    forked = false;
    owner = getpid();
  }
  return c;
}

// Why the last attempt did not connect, told once on standard error as the
// program ends (after its screen is put back), so that an operator sees which
// directory was not this user's and not just that the manager seemed absent.
std::string refusal;

void tell_refusal() {
  if (!refusal.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, refusal.c_str());
}

bool open_connection() {
  btrieve::Connection& c = connection();
  if (c.open(true)) return true;
  if (!c.refusal().empty()) {
    static bool registered = false;
    if (!registered) registered = std::atexit(tell_refusal) == 0;
    refusal = c.refusal();
  }
  return false;
}

// The bytes of a buffer into a string of the request, which keeps its room
// from call to call.
void take(std::string& into, const void* bytes, size_t n) {
  into.resize(n);
  if (n != 0) std::memcpy(into.data(), bytes, n);
}

}  // namespace

// A manager that was unloaded since the last call reads as absent, and one
// loaded again is reached afresh.
bool rm_present() { return connection().alive() || open_connection(); }

void rm_interrupt(RmParams& block, size_t key_buffer_size) {
  if (!block.status) return;  // nowhere to say anything
  btrieve::Connection& c = connection();
  if (!c.is_open() && !open_connection()) {
    *block.status = kInactive;
    return;
  }
  static btrieve::Request req;
  // The answer is read where it lies and copied once, into the buffers.
  btrieve::ReplyView rep;
  req.operation = block.operation;
  req.key_number = block.key_number;
  req.data_null = block.data == nullptr;
  req.data_capacity = block.data ? block.data_length : 0;
  if (block.data && btrieve::reads_data(block.operation))
    take(req.data, block.data, req.data_capacity);
  else
    req.data.clear();
  req.key_null = block.key == nullptr;
  size_t key_size = key_buffer_size < btrieve::kMaxKeyBuffer ? key_buffer_size : btrieve::kMaxKeyBuffer;
  req.key_capacity = block.key ? static_cast<uint16_t>(key_size) : 0;
  if (block.key) take(req.key, block.key, req.key_capacity);
  else req.key.clear();
  if (block.position) std::memcpy(req.position, block.position, kFcbPart);
  else std::memset(req.position, 0, kFcbPart);
  if (block.position_plus38)
    std::memcpy(req.position + kFcbPart, block.position_plus38, btrieve::kPositionSize - kFcbPart);
  else std::memset(req.position + kFcbPart, 0, btrieve::kPositionSize - kFcbPart);
  req.directory.clear();
  if (btrieve::sends_directory(block.operation)) {
    char cwd[btrieve::kMaxDirectory];
    if (getcwd(cwd, sizeof cwd)) req.directory = cwd;
  }

  if (!c.call(req, rep)) {
    *block.status = kInactive;
    return;
  }
  // decode_reply has held every length to the capacity that was sent.
  if (block.data && rep.data_bytes != 0) std::memcpy(block.data, rep.data, rep.data_bytes);
  if (block.data) block.data_length = rep.data_length;
  if (block.key && rep.key_bytes != 0) std::memcpy(block.key, rep.key, rep.key_bytes);
  if (block.position) std::memcpy(block.position, rep.position, kFcbPart);
  if (block.position_plus38)
    std::memcpy(block.position_plus38, rep.position + kFcbPart, btrieve::kPositionSize - kFcbPart);
  *block.status = rep.status;
}

}  // namespace platform
