// The hash table's growth towards an expected size: a growth leaps to the
// size that holds the expected items at the table's load, at most kLeap
// times the size; every item is found after it.
#include <gtest/gtest.h>

#include <cstdint>

#include "talplrpt/hashtab.h"
#include "talplrpt/tally.h"

namespace {

struct Slot {
  uint32_t hash;
  uint32_t value;  // 0: free
  bool used() const { return value != 0; }
};

TEST(HashTableGrowth, LeapsToTheExpectedSizeWithinBounds) {
  struct Case {
    uint32_t items;     // added before the growth looked at
    uint64_t expected;  // what expect() answers
    uint32_t capacity;  // after one more item
  };
  // Load 8/16: 8 items fill 16 slots; the 9th grows the table.
  const Case cases[] = {
      {8, 0, 32},            // unknown: doubles
      {8, 5, 32},            // fewer than it holds: doubles
      {8, 100, 256},         // 100 items need 256 slots
      {8, 129, 512},
      {8, 1000000, 16 * 32}, // no more than kLeap times at once
  };
  for (const Case& c : cases) {
    HashTable<Slot> table;
    for (uint32_t i = 1; i <= c.items; ++i) ASSERT_TRUE(table.add(Slot{i * 0x9E3779B1u, i}));
    ASSERT_EQ(table.capacity, 16u);
    ASSERT_TRUE(table.room(16, [&] { return c.expected; }));
    EXPECT_EQ(table.capacity, c.capacity) << c.expected;
    uint32_t next = c.items + 1;
    uint32_t hash = next * 0x9E3779B1u;
    auto same_value = [](uint32_t v) { return [v](const Slot& s) { return s.value == v; }; };
    table.fill(table.place(hash, same_value(next)), Slot{hash, next});
    for (uint32_t i = 1; i <= next; ++i)
      EXPECT_NE(table.find(i * 0x9E3779B1u, same_value(i)), nullptr) << i;
    table.release();
  }
}

TEST(HashTableGrowth, ExpectsUsersOnceASixteenthIsCounted) {
  struct Case {
    uint32_t count;
    long done, total;
    uint64_t expected;
  };
  const Case cases[] = {
      {1000, 0, 0, 0},      {1000, 1, 32, 0},       {1000, 2, 32, 16000},
      {1000, 32, 32, 1000}, {1000, 1, 1, 1000},     {3000, 50, 500, 30000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tally::expected_users(c.count, c.done, c.total), c.expected)
        << c.count << " " << c.done << "/" << c.total;
}

}  // namespace
