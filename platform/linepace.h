// How much of what went to a terminal its line has not yet taken. A
// pseudo-terminal reports no output queue to the program's side (its queue
// reads as empty), and its kernel buffer takes some 20 KB before a write
// finds it full: a slow line would hold seconds of stale frames, sent at
// exit. So the writer keeps its own account: the line takes bytes at its rate
// (the speed the terminal declares, lowered whenever a write finds the queue
// full), and what was written and not yet taken at that rate is still queued.
// A line faster than declared (any local terminal) never says so, since
// nothing waits on it: the account learns it from a line that took more than
// its rate allows plus all the kernel can hold, with no write finding the
// queue full.
#pragma once
#include <cstddef>
#include <termios.h>

namespace platform {

class LinePace {
 public:
  // rate: bytes a second the line is taken to take (at least 1). room: the
  // most the kernel's queue holds before a write finds it full (0: the rate
  // is never raised).
  explicit LinePace(double bytes_per_second, double room = 0);

  // The kernel took `bytes` at `now_ns` (monotonic). Until the rate is
  // measured, more queued by the account than the kernel's room, with every
  // write taken, means the line is faster than the account: its rate
  // doubles (up to a line that takes 60 large frames a second) and the
  // account starts again from an empty queue, the least it can be.
  void wrote(size_t bytes, long long now_ns);
  // A write at `now_ns` found the kernel's queue full, which holds at least
  // `least_queued` bytes then. Between two such moments close together the
  // line took exactly what was written: that is its rate, and with it what
  // was written before the first one tells how much a full queue holds. A
  // first one only says the line is slower than the account: a rate not yet
  // measured halves.
  void found_full(long long now_ns, double least_queued);
  // Everything queued was dropped at `now_ns`; at most `left` bytes remain.
  void dropped(long long now_ns, double left);
  // Bytes written and, by the account, not yet taken at `now_ns`.
  double queued(long long now_ns) const;
  // The same for a line twice as fast: a writer that keeps this short, while
  // the rate is a guess, writes more than the rate allows but no more than a
  // line of twice the rate takes, so that a faster line shows itself and a
  // slower one gets little more than it takes.
  double probe_queued(long long now_ns) const;
  // True when, by the account (the probe's while the rate is a guess), the
  // line will have taken all it holds within `within_ns`: a frame written
  // then follows the last without a pause, and none waits behind another,
  // which would leave one more frame on the line at any moment, also when
  // the program ends.
  bool taken_within(long long now_ns, long long within_ns) const;
  double rate() const { return rate_; }
  // True once a write found the queue full: the rate is the line's, no
  // longer the speed declared.
  bool found_slower() const { return found_slower_; }
  // True once the rate was measured between two full queues: the line can
  // then be paced by it. Until then the rate is a guess, and only a line
  // written faster than the guess tells which way it is wrong.
  bool measured() const { return measured_; }

 private:
  double rate_;
  double room_;
  bool measured_ = false;
  long long first_ns_ = -1;      // of the first write
  double before_full_ = 0;       // bytes written before the first full queue
  long long first_full_ns_ = 0;  // when a write first found the queue full
  double full_holds_ = 0;        // learnt with the rate: what a full queue holds
  double queued_ = 0;    // as of at_ns_
  double probe_ = 0;     // as of at_ns_, at twice the rate
  long long at_ns_ = 0;
  bool found_slower_ = false;
  bool full_seen_ = false;  // full_ns_ holds a moment the queue was full
  long long full_ns_ = 0;
  double since_full_ = 0;   // bytes written since full_ns_
};

// Bytes a second of a terminal line declared at `speed` (a termios Bnnn
// constant): 10 bits a byte. 0 for B0 or an unknown constant.
double line_bytes_per_second(speed_t speed);

}  // namespace platform
