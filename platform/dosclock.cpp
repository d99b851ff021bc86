// DOS date and time (interrupt 21h, services 2Ah and 2Ch): get_date and
// get_time from the local clock, with hundredths. Tests can fix the clock or
// make it fail (testing.h); a failed clock reads as the DOS epoch.
#include <time.h>

#include "platform/dos.h"
#include "platform/testing.h"

namespace platform {
namespace {

enum class ClockKind { Real, Fixed, Failing };
ClockKind clock_kind = ClockKind::Real;
time_t fixed_time = 0;

bool local_now(tm& out, int& hundredths) {
  timespec now{};
  switch (clock_kind) {
    case ClockKind::Failing: return false;
    case ClockKind::Fixed: now.tv_sec = fixed_time; break;
    case ClockKind::Real:
      if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
      break;
  }
  hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return localtime_r(&now.tv_sec, &out) != nullptr;
}

}  // namespace

DosDate get_date() {
  DosDate d;
  tm t{};
  int hundredths = 0;
  if (!local_now(t, hundredths)) return d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.day_of_week = t.tm_wday;
  return d;
}

DosTime get_time() {
  DosTime d;
  tm t{};
  int hundredths = 0;
  if (!local_now(t, hundredths)) return d;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second is not a DOS time
  d.hundredths = hundredths;
  return d;
}

namespace testing {
void set_clock(time_t fixed) {
  clock_kind = ClockKind::Fixed;
  fixed_time = fixed;
}
void set_clock_failing() { clock_kind = ClockKind::Failing; }
time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return mktime(&t);
}
void use_real_clock() { clock_kind = ClockKind::Real; }
}  // namespace testing

}  // namespace platform
