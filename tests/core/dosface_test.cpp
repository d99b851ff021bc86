// Packed dates and times, day counts, and their text forms.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"

namespace {

// Plain addition puts the years since 1980 at bit 9 and up, the month in bits 5 to 8 and the day
// in bits 0 to 4: March 5, 1991 is 11 * 512 + 3 * 32 + 5 = 5733, or 0x1665. Nothing is checked, so
// tests can also build months such as 0 and 13.
uint16_t packed(int year, int month, int day) {
  return static_cast<uint16_t>((year - 1980) * 512 + month * 32 + day);
}

struct DayCase {
  int year, month, day;
  uint16_t count;
};

TEST(DayCount, BothDirections) {
  const DayCase cases[] = {
      {1980, 1, 1, 0},        {1980, 12, 31, 365},    {1981, 1, 1, 366},
      {1991, 3, 5, 4081},     {2000, 2, 29, 7364},    {2000, 3, 1, 7365},
      {1984, 2, 29, 1520},    {1984, 3, 1, 1521},     {2069, 9, 17, 32767},
      {2024, 12, 31, 16436},
  };
  for (const DayCase& c : cases) {
    uint16_t date = packed(c.year, c.month, c.day);
    EXPECT_EQ(COFDAT(date), c.count) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(DATOFC(c.count), date) << "count " << c.count;
  }
  EXPECT_EQ(packed(1991, 3, 5), 0x1665);
  EXPECT_EQ(DATOFC(0), 0x0021);
  // The last date of the packed range, read as unsigned.
  EXPECT_EQ(COFDAT(packed(2107, 12, 31)), 46751);
}

// Covers each count that is non-negative as a signed 16-bit number. The ASSERT forms stop at the
// first bad day instead of reporting thousands.
TEST(DayCount, EveryDayRoundTrips) {
  for (int count = 0; count <= 32767; ++count) {
    uint16_t date = DATOFC(static_cast<uint16_t>(count));
    ASSERT_EQ(COFDAT(date), count) << "count " << count;
    ASSERT_GE((date >> 5) & 15, 1);
    ASSERT_LE((date >> 5) & 15, 12);
    ASSERT_GE(date & 31, 1);
  }
}

TEST(DayCount, OutOfRangeInputIsHarmless) {
  // Counts above 32,767 are negative as signed numbers: taken as day 0.
  EXPECT_EQ(DATOFC(40000), 0x0021);
  // A month of 0 or 13 does not read outside the month table.
  EXPECT_EQ(COFDAT(packed(1980, 0, 1)), COFDAT(packed(1980, 1, 1)));
  EXPECT_EQ(COFDAT(packed(1980, 13, 1)), COFDAT(packed(1980, 12, 1)));
  EXPECT_STREQ(NCEDAT(packed(1991, 13, 5)), "05-\?\?\?-91");
}

TEST(DateText, Formats) {
  EXPECT_STREQ(NCDATE(0), "");
  EXPECT_STREQ(NCDATE(0x1665), "03/05/91");
  EXPECT_STREQ(NCDATE(packed(2000, 12, 31)), "12/31/00");
  EXPECT_STREQ(NCEDAT(0x1665), "05-MAR-91");
  EXPECT_STREQ(NCEDAT(packed(2026, 12, 21)), "21-DEC-26");
  EXPECT_STREQ(NCTIME(static_cast<uint16_t>(14 * 2048 + 3 * 32 + 11)), "14:03:22");
  EXPECT_STREQ(NCTIME(0), "00:00:00");
  // Each routine has its own buffer.
  char* date = NCDATE(0x1665);
  // Both pointers are held before either text is checked: with a shared buffer, this call would
  // overwrite the date.
  char* time = NCTIME(0);
  EXPECT_STREQ(date, "03/05/91");
  EXPECT_STREQ(time, "00:00:00");
}

// Every field at its widest and narrowest stays two digits.
TEST(DateText, TimeFieldsAtTheirLimits) {
  // Seconds are stored in steps of two and no field is range-checked: 0xFFFF holds 31, 63 and 31,
  // which prints as 31:63:62.
  struct {
    uint16_t time;
    const char* text;
  } const cases[] = {
      {0xFFFF, "31:63:62"},
      {static_cast<uint16_t>(9 * 2048 + 10 * 32 + 5), "09:10:10"},
      {static_cast<uint16_t>(23 * 2048 + 59 * 32 + 29), "23:59:58"},
  };
  for (const auto& c : cases) EXPECT_STREQ(NCTIME(c.time), c.text);
}

struct ReadCase {
  const char* text;
  uint16_t expected;
};

// Year 79 reads as 2079 but 80 as 1980, and unreadable text gives 0xFFFF. In "13/40/91" day 40
// does not fit its five bits and carries into the month: 13 * 32 + 40 = 456 = 14 * 32 + 8.
TEST(DateText, Reading) {
  const ReadCase dates[] = {
      {"12/25/79", packed(2079, 12, 25)},
      {"12/25/80", packed(1980, 12, 25)},
      {"03/05/91", 0x1665},
      {"13/40/91", static_cast<uint16_t>(11 * 512 + 13 * 32 + 40)},  // no range test
      {"no date", 0xFFFF},
      {"", 0xFFFF},
      {"12", 0xFFFF},
  };
  for (const ReadCase& c : dates) EXPECT_EQ(DCDATE(c.text), c.expected) << c.text;
  // Without a year: this year.
  uint16_t christmas = DCDATE("12/25");
  EXPECT_EQ(christmas >> 9, TODAY() >> 9);
  EXPECT_EQ(christmas & 0x1FF, 12 * 32 + 25);

  // Seconds are halved and an odd one is dropped: 7 is stored as 3, 59 as 29.
  const ReadCase times[] = {
      {"13:05", static_cast<uint16_t>(13 * 2048 + 5 * 32)},
      {"13:05:07", static_cast<uint16_t>(13 * 2048 + 5 * 32 + 3)},
      {"00:00:59", 29},
      {"1305", 0xFFFF},
      {"", 0xFFFF},
  };
  for (const ReadCase& c : times) EXPECT_EQ(DCTIME(c.text), c.expected) << c.text;
}

TEST(Clock, TodayAndNowArePacked) {
  uint16_t today = TODAY();
  EXPECT_GE((today >> 5) & 15, 1);
  EXPECT_LE((today >> 5) & 15, 12);
  EXPECT_GE(today >> 9, 2020 - 1980);
  uint16_t now = NOW();
  EXPECT_LE(now >> 11, 23);
  EXPECT_LE((now >> 5) & 63, 59);
  EXPECT_LE(now & 31, 29);
  int weekday = DAYTODAY();
  EXPECT_GE(weekday, 0);
  EXPECT_LE(weekday, 6);
}

}  // namespace
