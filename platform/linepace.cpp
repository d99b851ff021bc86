#include "platform/linepace.h"

#include <algorithm>

namespace platform {
namespace {
// Never slower than a 300-baud line: a frame is still due within seconds.
constexpr double kSlowestRate = 30;
// Two moments of a full queue further apart may have had an idle line
// between them: what was written then says too little of its rate.
constexpr long long kMeasureNs = 3'000'000'000;
constexpr long long kShortestMeasureNs = 50'000'000;
// Raised no further than a line that takes 60 frames a second of a whole
// screen redrawn with a colour change in every cell (some 16 KB a frame).
constexpr double kFastestRate = 60 * 16384;
// While the rate is a guess, a writer may write this much faster than it.
constexpr double kProbeFactor = 2;
}  // namespace

LinePace::LinePace(double bytes_per_second, double room)
    : rate_(std::max(bytes_per_second, kSlowestRate)), room_(room) {}

double LinePace::queued(long long now_ns) const {
  const double taken = rate_ * static_cast<double>(now_ns - at_ns_) / 1e9;
  return std::max(0.0, queued_ - std::max(0.0, taken));
}

double LinePace::probe_queued(long long now_ns) const {
  const double taken = kProbeFactor * rate_ * static_cast<double>(now_ns - at_ns_) / 1e9;
  return std::max(0.0, probe_ - std::max(0.0, taken));
}

bool LinePace::taken_within(long long now_ns, long long within_ns) const {
  const double soon = rate_ * static_cast<double>(within_ns) / 1e9;
  if (measured_) return queued(now_ns) <= soon;
  return probe_queued(now_ns) <= kProbeFactor * soon;
}

void LinePace::wrote(size_t bytes, long long now_ns) {
  if (first_ns_ < 0) first_ns_ = now_ns;
  probe_ = probe_queued(now_ns) + static_cast<double>(bytes);
  if (!found_slower_) before_full_ += static_cast<double>(bytes);
  queued_ = queued(now_ns) + static_cast<double>(bytes);
  at_ns_ = now_ns;
  since_full_ += static_cast<double>(bytes);
  // A line no faster than the rate would hold at least the account, and the
  // kernel holds no more than its room.
  if (room_ > 0 && !measured_ && queued_ > room_) {
    if (rate_ < kFastestRate) rate_ = std::min(kFastestRate, rate_ * 2);
    queued_ = 0;
  }
}

void LinePace::found_full(long long now_ns, double least_queued) {
  if (!found_slower_) first_full_ns_ = now_ns;
  found_slower_ = true;
  probe_ = probe_queued(now_ns);
  const double was = queued(now_ns);
  queued_ = std::max({was, least_queued, full_holds_});
  at_ns_ = now_ns;
  const long long since = now_ns - full_ns_;
  if (full_seen_ && since < kShortestMeasureNs) return;  // the same moment, still full
  if (full_seen_ && since <= kMeasureNs && since_full_ > 0) {
    rate_ = std::max(kSlowestRate, since_full_ * 1e9 / static_cast<double>(since));
    if (!measured_ && first_ns_ >= 0) {
      // What was written before the first full queue, less what the line
      // took meanwhile at its rate, is what a full queue holds (or more,
      // had the line been idle). A line paced as if it held less would stay
      // that far behind.
      double held = before_full_ - rate_ * static_cast<double>(first_full_ns_ - first_ns_) / 1e9;
      if (room_ > 0) held = std::min(held, room_);
      full_holds_ = std::max(0.0, held);
      queued_ = std::max(queued_, full_holds_);
    }
    measured_ = true;
  } else if (was < least_queued && !measured_) {
    // Only a guessed rate halves. Once measured, a queue found full again
    // with nothing taken (a line held by ^S, a stalled connection) says
    // nothing of the line's rate: halving on every such write would leave
    // a line that moves again paced at a few bytes a second.
    rate_ = std::max(kSlowestRate, rate_ / 2);
  }
  full_seen_ = true;
  full_ns_ = now_ns;
  since_full_ = 0;
}

void LinePace::dropped(long long now_ns, double left) {
  probe_ = std::min(probe_queued(now_ns), left);
  queued_ = std::min(queued(now_ns), left);
  at_ns_ = now_ns;
  full_seen_ = false;  // what was written since no longer tells what was taken
}

double line_bytes_per_second(speed_t speed) {
  static const struct {
    speed_t code;
    double baud;
  } kSpeeds[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                 {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                 {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                 {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                 {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B500000, 500000},
                 {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000}};
  for (const auto& s : kSpeeds)
    if (s.code == speed) return s.baud / 10;
  return 0;
}

}  // namespace platform
