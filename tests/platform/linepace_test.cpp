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

// A line written faster than its rate with every write taken: by each
// second, a kilobyte more than the rate allows.
void write_ahead(platform::LinePace& line, int seconds) {
  for (int ms = 0; ms < seconds * 1000; ms += 10)
    line.wrote(static_cast<size_t>(line.rate() / 100 + 10), ms * kMs);
}

TEST(LinePace, ALineFasterThanItsRateIsLearnt) {
  struct Case {
    const char* what;
    double rate;
    double room;
    int seconds;  // written ahead
    double learnt;
  } cases[] = {
      // 8 KB ahead of the rate is more than the kernel holds: the line took
      // it, so the line is faster; the next 8 KB go ahead of the new rate.
      {"once past the room", 1000, 8192, 9, 2000},
      {"twice past the room", 1000, 8192, 17, 4000},
      {"not yet past it", 1000, 8192, 8, 1000},
      {"no room known", 1000, 0, 60, 1000},
      // No faster than 60 large frames a second.
      {"up to the fastest", 600'000, 8192, 60, 983'040},
  };
  for (const Case& c : cases) {
    platform::LinePace line(c.rate, c.room);
    write_ahead(line, c.seconds);
    EXPECT_DOUBLE_EQ(line.rate(), c.learnt) << c.what;
    if (c.room > 0) {
      EXPECT_LE(line.queued(c.seconds * 1000 * kMs), c.room) << c.what;
    }
  }
}

TEST(LinePace, AMeasuredRateIsNotRaised) {
  platform::LinePace line(3840, 8192);
  line.found_full(0, 4096);
  line.wrote(700, 500 * kMs);
  line.found_full(1000 * kMs, 4096);  // measured: 700 bytes a second
  ASSERT_TRUE(line.measured());
  line.wrote(20'000, 1100 * kMs);  // the kernel took it, yet the rate stands
  EXPECT_DOUBLE_EQ(line.rate(), 700);
  EXPECT_GT(line.queued(1100 * kMs), 8192);
}

TEST(LinePace, AStalledLineKeepsItsMeasuredRate) {
  platform::LinePace line(3840, 8192);
  line.found_full(0, 4096);
  line.wrote(7000, 500 * kMs);
  line.found_full(1000 * kMs, 4096);  // measured: 7,000 bytes a second
  ASSERT_TRUE(line.measured());
  // Held for ten seconds: every write finds the queue full, none is taken.
  for (long long ms = 1100; ms <= 11'000; ms += 100) line.found_full(ms * kMs, 4096);
  EXPECT_DOUBLE_EQ(line.rate(), 7000);
  // Moving again, the line drains what the full queue held at its rate.
  EXPECT_LE(line.queued(12'000 * kMs), 0.0);
}

TEST(LinePace, AProbeGoesAtTwiceTheRate) {
  platform::LinePace line(1000, 8192);
  line.wrote(1000, 0);
  EXPECT_DOUBLE_EQ(line.queued(250 * kMs), 750);
  EXPECT_DOUBLE_EQ(line.probe_queued(250 * kMs), 500);
  EXPECT_DOUBLE_EQ(line.probe_queued(500 * kMs), 0);
  line.found_full(500 * kMs, 4096);  // the probe's account goes on from then
  EXPECT_DOUBLE_EQ(line.probe_queued(500 * kMs), 0);
}

TEST(LinePace, ANextFrameWaitsTillTheLastIsAllButTaken) {
  // 600 bytes written at 0 to a line of 1,000 bytes a second; a frame is
  // due every 20 ms, in which the line takes 20 bytes (40 for the probe).
  struct Case {
    const char* what;
    bool measured;
    long long at_ms;
    bool taken;
  } cases[] = {
      // Measured: 100 left at 500 ms, 15 at 585 ms.
      {"measured, a sixth left", true, 500, false},
      {"measured, a frame's time left", true, 585, true},
      // A guess: the probe's account goes twice as fast.
      {"a guess, a sixth left", false, 250, false},
      {"a guess, a frame's time left", false, 290, true},
  };
  for (const Case& c : cases) {
    platform::LinePace line(1000, 24'576);
    long long start = 0;
    if (c.measured) {
      line.found_full(0, 0);
      line.wrote(1000, 500 * kMs);
      line.found_full(1000 * kMs, 0);  // 1,000 bytes a second
      ASSERT_TRUE(line.measured()) << c.what;
      start = 3000 * kMs;  // the line has taken all of it
    }
    line.wrote(600, start);
    EXPECT_EQ(line.taken_within(start + c.at_ms * kMs, 20 * kMs), c.taken) << c.what;
  }
}

TEST(LinePace, AMeasureTellsWhatAFullQueueHolds) {
  // 10,000 bytes written in the first second, when the queue was first
  // found full; full again a second later with 2,000 written between: the
  // line takes 2,000 a second, so the queue held 8,000 and still does.
  platform::LinePace line(3840, 24'576);
  for (int i = 0; i < 10; ++i) line.wrote(1000, i * 100 * kMs);
  line.found_full(1000 * kMs, 4096);
  EXPECT_FALSE(line.measured());
  line.wrote(2000, 1500 * kMs);
  line.found_full(2000 * kMs, 4096);
  ASSERT_TRUE(line.measured());
  EXPECT_DOUBLE_EQ(line.rate(), 2000);
  EXPECT_DOUBLE_EQ(line.queued(2000 * kMs), 8000);
  line.dropped(3000 * kMs, 4096);
  line.found_full(6000 * kMs, 4096);  // a full queue holds that much again
  EXPECT_DOUBLE_EQ(line.queued(6000 * kMs), 8000);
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
