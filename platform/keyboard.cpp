// The BIOS keyboard: key_waiting, read_key, push_key and set_key_pump over a
// queue of PC key codes. Keys come from the presenter's input (ncurses in a
// terminal, standard input otherwise) through the key decoder; an Esc that
// may begin a sequence waits the Esc delay for the rest. Once input has
// ended every read gives Esc, so no run waits for a key that cannot come.
#include "platform/keyboard.h"

#include <time.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "platform/keydecode.h"
#include "platform/presenter.h"
#include "platform/video.h"

namespace platform {
namespace {

struct Keyboard final : KeySink {
  std::deque<uint16_t> queue;
  std::string pending;      // bytes not yet decoded
  long long pending_ms = 0;  // when the last of them came
  bool ended = false;       // the source has no more input
  bool taken = false;       // read_key has handed out a key of the input
  KeyPump pump = nullptr;

  void bytes(const char* data, size_t length) override;
  void key(uint16_t code) override {
    decode(true);  // bytes before it are complete
    queue.push_back(code);
  }
  void burst_end() override { decode(true); }
  void decode(bool final);
  void pull(int timeout_ms);
  void settle();
};

long long now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

Keyboard& keyboard() {
  static Keyboard* k = new Keyboard;  // lives to the very end of the run
  return *k;
}

void Keyboard::bytes(const char* data, size_t length) {
  pending.append(data, length);
  pending_ms = now_ms();
  decode(false);
}

void Keyboard::decode(bool final) {
  while (!pending.empty()) {
    DecodeStep step = decode_key(pending, final);
    if (step.result == Decoded::NeedMore) return;
    if (step.result == Decoded::Key) queue.push_back(step.key);
    pending.erase(0, step.used ? step.used : 1);
  }
}

// Takes what the source has within timeout_ms.
void Keyboard::pull(int timeout_ms) {
  if (ended) return;
  if (!presenter().input(timeout_ms, *this)) {
    ended = true;
    decode(true);
  }
}

// An unfinished sequence whose Esc delay has run out is what it is.
void Keyboard::settle() {
  if (!pending.empty() && now_ms() - pending_ms >= esc_delay_ms()) decode(true);
}

}  // namespace

int esc_delay_ms() {
  static const int delay = [] {
    const char* text = std::getenv("ESCDELAY");
    if (!text || !*text) return kEscDelayMs;
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    // A value that is no number of milliseconds, or longer than a minute,
    // is not what anyone meant: keep the usual delay.
    if (*end != 0 || ms < 1 || ms > 60'000) return kEscDelayMs;
    return static_cast<int>(ms);
  }();
  return delay;
}

bool key_waiting() {
  Keyboard& k = keyboard();
  if (k.pump) {
    k.pump(false);
    return !k.queue.empty();
  }
  if (k.queue.empty()) {
    k.pull(0);
    k.settle();
  }
  return !k.queue.empty() || (k.ended && k.pending.empty());
}

uint16_t read_key() {
  Keyboard& k = keyboard();
  if (!k.pump) present();
  while (k.queue.empty()) {
    if (k.pump) {
      k.pump(true);
      continue;
    }
    if (k.ended) {
      k.decode(true);
      if (k.queue.empty()) return pc::kEsc;
      break;
    }
    int timeout = -1;
    if (!k.pending.empty()) {
      long long left = esc_delay_ms() - (now_ms() - k.pending_ms);
      timeout = left > 0 ? static_cast<int>(left) : 0;
    }
    k.pull(timeout);
    k.settle();
  }
  uint16_t code = k.queue.front();
  k.queue.pop_front();
  k.taken = true;
  return code;
}

bool keys_taken() { return keyboard().taken; }

void push_key(uint16_t key) { keyboard().queue.push_back(key); }

void set_key_pump(KeyPump pump) { keyboard().pump = pump; }

// Lets a delay bring in keys that arrive meanwhile (and the terminal's
// resize events), without waiting.
void poll_keys() {
  Keyboard& k = keyboard();
  if (k.pump) {
    k.pump(false);
    return;
  }
  k.pull(0);
  k.settle();
}

void reset_keyboard() {
  Keyboard& k = keyboard();
  k.queue.clear();
  k.pending.clear();
  k.ended = false;
  k.taken = false;
  k.pump = nullptr;
}

void reset_input_end() {
  Keyboard& k = keyboard();
  k.pending.clear();
  k.ended = false;
}

}  // namespace platform
