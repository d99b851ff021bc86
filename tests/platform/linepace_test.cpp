// The account of a terminal line that reports no output queue: what it has
// not yet taken at its rate, and the rate learnt from the moments its queue
// was found full.
#include <gtest/gtest.h>

#include "platform/linepace.h"

namespace {

constexpr long long kMs = 1'000'000;

TEST(LinePace, WhatWasWrittenDrainsAtTheRate) {
  platform::LinePace line(1000);
  line.wrote(800, 0);
  line.wrote(400, 200 * kMs);  // 600 left of the first, then 400 more
  struct Case {
    long long at_ms;
    double queued;
  } cases[] = {{200, 1000}, {700, 500}, {1200, 0}, {5000, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(line.queued(c.at_ms * kMs), c.queued) << c.at_ms;
  line.wrote(100, 5000 * kMs);  // an idle line saved nothing up
  EXPECT_DOUBLE_EQ(line.queued(5000 * kMs), 100);
}

TEST(LinePace, TheRateIsLearntFromTwoFullQueues) {
  struct Case {
    const char* what;
    long long second_full_ms;  // after the first, at 0
    double written_between;
    double rate;  // afterwards
  } cases[] = {
      // Full at both moments: the line took what was written between.
      {"a second apart", 1000, 700, 700},
      {"half a second apart", 500, 1000, 2000},
      // Too close together to measure: the first one's halving stands.
      {"at once", 10, 700, 1920},
      // The line may have been idle between: halved again, not measured.
      {"far apart", 10'000, 700, 960},
  };
  for (const Case& c : cases) {
    platform::LinePace line(3840);
    line.found_full(0, 4096);  // the account said nothing was queued
    EXPECT_DOUBLE_EQ(line.rate(), 1920) << c.what;
    EXPECT_DOUBLE_EQ(line.queued(0), 4096) << c.what;
    line.wrote(static_cast<size_t>(c.written_between), c.second_full_ms * kMs / 2);
    line.found_full(c.second_full_ms * kMs, 4096);
    EXPECT_DOUBLE_EQ(line.rate(), c.rate) << c.what;
    EXPECT_GE(line.queued(c.second_full_ms * kMs), 4096) << c.what;
  }
}

TEST(LinePace, AFullQueueTheAccountForesawKeepsTheRate) {
  platform::LinePace line(1000);
  line.wrote(9000, 0);
  EXPECT_FALSE(line.found_slower());
  line.found_full(1000 * kMs, 4096);  // 8000 by the account, at least 4096
  EXPECT_TRUE(line.found_slower());
  EXPECT_DOUBLE_EQ(line.rate(), 1000);
  EXPECT_DOUBLE_EQ(line.queued(1000 * kMs), 8000);
}

TEST(LinePace, ADropEndsTheMeasureAndBoundsTheQueue) {
  platform::LinePace line(3840);
  line.found_full(0, 4096);
  line.wrote(20'000, 100 * kMs);
  line.dropped(500 * kMs, 4096);
  EXPECT_DOUBLE_EQ(line.queued(500 * kMs), 4096);
  // What was dropped was never taken: no rate of 20,000 bytes a second.
  line.found_full(1000 * kMs, 4096);
  EXPECT_DOUBLE_EQ(line.rate(), 960);
}

TEST(LinePace, NeverSlowerThanThreeHundredBaud) {
  platform::LinePace line(100);
  for (int i = 0; i < 10; ++i) line.found_full(i * 5000 * kMs, 1e9);
  EXPECT_DOUBLE_EQ(line.rate(), 30);
  EXPECT_DOUBLE_EQ(platform::LinePace(0).rate(), 30);
}

TEST(LinePace, DeclaredSpeedsInBytesASecond) {
  struct Case {
    speed_t speed;
    double bytes;
  } cases[] = {{B300, 30}, {B9600, 960}, {B38400, 3840}, {B115200, 11520}, {B0, 0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(platform::line_bytes_per_second(c.speed), c.bytes) << c.speed;
}

}  // namespace
