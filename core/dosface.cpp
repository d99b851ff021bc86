// DOSFACE: packed DOS dates and times. TODAY, DAYTODAY and NOW read the clock
// through the DOS services; NCDATE, NCTIME and NCEDAT turn packed values into
// text in static buffers of their own (overwritten by the next call); DCDATE and
// DCTIME read text back (-1, FFFFh, when they cannot); COFDAT and DATOFC convert
// between a packed date and the count of days since 1 January 1980.
//
// Packed date: year - 1980 in bits 15-9, month in 8-5, day in 4-0.
// Packed time: hours in bits 15-11, minutes in 10-5, seconds / 2 in 4-0.
// Every value is 16 bits wide and wraps as it did on the PC.
#include <cstdio>

#include "core/core.h"
#include "platform/dos.h"

namespace {

const char* const month_names[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Days before each month in a year that is not a leap year.
const int days_before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

char ncdate_buffer[9];
char nctime_buffer[9];
char ncedat_buffer[10];

// Formats into scratch space and keeps what fits the routine's own buffer, so a
// field wider than two digits can never write past it.
template <size_t N, class... A>
char* format_into(char (&buffer)[N], const char* format, A... args) {
  char scratch[32];
  std::snprintf(scratch, sizeof scratch, format, args...);
  std::snprintf(buffer, N, "%.*s", static_cast<int>(N - 1), scratch);
  return buffer;
}

uint16_t pack_date(int year_field, int month, int day) {
  return static_cast<uint16_t>(month * 32 + day + year_field * 512);
}

int date_year(uint16_t date) { return date >> 9; }
int date_month(uint16_t date) { return (date >> 5) & 15; }
int date_day(uint16_t date) { return date & 31; }

// The two-digit year of the text readers: below 80 is 20xx, otherwise 19xx.
int full_year(int two_digit) { return two_digit < 80 ? 2000 + two_digit : 1900 + two_digit; }

}  // namespace

uint16_t TODAY() {
  platform::DosDate d = platform::get_date();
  return pack_date(d.year - 1980, d.month, d.day);
}

int DAYTODAY() { return platform::get_date().day_of_week; }

uint16_t NOW() {
  platform::DosTime t = platform::get_time();
  return static_cast<uint16_t>(t.hour * 2048 + t.minute * 32 + t.second / 2);
}

char* NCDATE(uint16_t date) {
  if (date == 0) {
    ncdate_buffer[0] = '\0';
  } else {
    format_into(ncdate_buffer, "%02d/%02d/%02d", date_month(date), date_day(date),
                (date_year(date) + 1980) % 100);
  }
  return ncdate_buffer;
}

// Every field of a packed time is below 100 (hours to 31, minutes to 63,
// seconds to 62), so each is two digits and the text always fits: written
// by hand, as the rebuild makes one for every approved file.
char* NCTIME(uint16_t time) {
  const int fields[3] = {time >> 11, (time >> 5) & 63, (time & 31) * 2};
  char* out = nctime_buffer;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) *out++ = ':';
    *out++ = static_cast<char>('0' + fields[i] / 10);
    *out++ = static_cast<char>('0' + fields[i] % 10);
  }
  *out = '\0';
  return nctime_buffer;
}

char* NCEDAT(uint16_t date) {
  // A month outside 1-12 has no name; show a placeholder rather than read past
  // the table.
  int month = date_month(date);
  const char* name = (month >= 1 && month <= 12) ? month_names[month - 1] : "???";
  return format_into(ncedat_buffer, "%02d-%s-%02d", date_day(date), name,
                     (date_year(date) + 1980) % 100);
}

uint16_t DCDATE(const char* text) {
  int month = 0, day = 0, year = 0;
  if (std::sscanf(text, "%d/%d/%d", &month, &day, &year) != 3) {
    year = date_year(TODAY()) + 1980;
    year %= 100;
    if (std::sscanf(text, "%d/%d", &month, &day) != 2) return 0xFFFF;
  }
  // Only two-digit years are meant; a longer one packs to a meaningless value,
  // computed in 16 bits as the PC did.
  int full = full_year(year);
  return static_cast<uint16_t>(month * 32 + day + static_cast<uint16_t>((full - 1980) * 512));
}

uint16_t DCTIME(const char* text) {
  int hours = 0, minutes = 0, seconds = 0;
  if (std::sscanf(text, "%d:%d:%d", &hours, &minutes, &seconds) != 3) {
    seconds = 0;
    if (std::sscanf(text, "%d:%d", &hours, &minutes) != 2) return 0xFFFF;
  }
  return static_cast<uint16_t>(hours * 2048 + minutes * 32 + seconds / 2);
}

uint16_t COFDAT(uint16_t date) {
  int y = date_year(date);
  int m = date_month(date);
  int d = date_day(date);
  // A month outside 1-12 counts as the nearest valid one.
  if (m < 1) m = 1;
  if (m > 12) m = 12;
  int count = y * 365 + (y + 3) / 4 + days_before[m - 1] + d - 1;
  if (m > 2 && y % 4 == 0) count += 1;
  return static_cast<uint16_t>(count);
}

uint16_t DATOFC(uint16_t count_word) {
  // The count is compared as a signed number: valid for 0 to 32,767; anything
  // else (a negative value) is taken as day 0.
  int count = static_cast<int16_t>(count_word);
  if (count < 0) count = 0;
  int year = 1980;
  int passed = 0;
  int length = 366;
  while (passed + length <= count) {
    passed += length;
    ++year;
    length = (year % 4 == 0) ? 366 : 365;
  }
  int rest = count - passed;
  bool leap = year % 4 == 0;
  int month = 1;
  int before = 0;
  while (month < 12) {
    int next = days_before[month] + ((leap && month + 1 >= 3) ? 1 : 0);
    if (rest < next) break;
    before = next;
    ++month;
  }
  return pack_date(year - 1980, month, rest - before + 1);
}
