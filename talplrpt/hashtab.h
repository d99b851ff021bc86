// HashTable, the one hash table of the program: the tally store's names,
// entries and user IDs, and the response reader's numbers of names and
// answers. Open addressing with linear probing over a power-of-two number of
// slots, kept at most Load16/16 full. A Slot is plain data whose all-zero
// bytes mean a free slot: it has `bool used() const` and a `uint32_t hash`,
// the item's full hash. The table only places slots; what an item is and
// when two are the same is the caller's (`same`). Items are never removed.
// A table that a larger one replaces is given back at once. Growing reports
// a failed allocation instead of ending the program, so that a reading
// thread can carry on without the table; the store ends through RPTERR.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bigmem.h"

template <class Slot, unsigned Load16 = 8>
struct HashTable {
  Slot* slots = nullptr;
  uint32_t capacity = 0;  // 0 or a power of two
  uint32_t count = 0;

  // The slot whose item `same` accepts, or the free slot where such an item
  // belongs. Pre: capacity != 0.
  template <class Same>
  Slot* place(uint32_t hash, Same same) const {
    const uint32_t mask = capacity - 1;
    for (uint32_t j = hash & mask;; j = (j + 1) & mask) {
      Slot* slot = &slots[j];
      if (!slot->used()) return slot;
      if (slot->hash == hash && same(*slot)) return slot;
    }
  }

  // The used slot whose item `same` accepts, or null.
  template <class Same>
  Slot* find(uint32_t hash, Same same) const {
    if (capacity == 0) return nullptr;
    Slot* slot = place(hash, same);
    return slot->used() ? slot : nullptr;
  }

  // Room for one more item, growing (to `first` slots at first) when it
  // would pass the load; false when memory ran out, the table unchanged.
  // Slots found before a growth are no longer the table's.
  bool room(uint32_t first = 16) {
    return room(first, [] { return uint64_t{0}; });
  }

  // The same, where `expect()` tells how many items the table will likely
  // come to hold (0: unknown). A growth then goes at once to the size that
  // holds them, up to kLeap times the size, so that a large table is not
  // zeroed and refilled at every doubling.
  static constexpr uint32_t kLeap = 32;
  template <class Expect>
  bool room(uint32_t first, Expect expect) {
    if (capacity != 0 && (uint64_t{count} + 1) * 16 <= uint64_t{capacity} * Load16) return true;
    uint32_t wider = capacity == 0 ? first : capacity * 2;
    if (capacity != 0) {
      uint64_t items = expect();
      uint64_t most = uint64_t{capacity} * kLeap < (uint64_t{1} << 31) ? uint64_t{capacity} * kLeap
                                                                      : uint64_t{1} << 31;
      while (wider < most && items * 16 > uint64_t{wider} * Load16) wider *= 2;
    }
    // Large tables are mapped in huge pages and faulted in whole (bigmem.h):
    // the user tables are probed at random.
    auto* fresh = static_cast<Slot*>(platform::table_alloc(size_t{wider} * sizeof(Slot)));
    if (fresh == nullptr) return false;
    for (uint32_t i = 0; i < capacity; ++i) {
      if (!slots[i].used()) continue;
      uint32_t j = slots[i].hash & (wider - 1);
      while (fresh[j].used()) j = (j + 1) & (wider - 1);
      fresh[j] = slots[i];
    }
    platform::table_free(slots, size_t{capacity} * sizeof(Slot));
    slots = fresh;
    capacity = wider;
    return true;
  }

  // Fills a free slot that place() gave since the last room().
  void fill(Slot* free_slot, const Slot& item) {
    *free_slot = item;
    ++count;
  }

  // Adds an item not yet in the table; false when memory ran out.
  bool add(const Slot& item) {
    if (!room()) return false;
    uint32_t j = item.hash & (capacity - 1);
    while (slots[j].used()) j = (j + 1) & (capacity - 1);
    fill(&slots[j], item);
    return true;
  }

  // Asks for the memory a look-up of `hash` will touch first.
  void prefetch(uint32_t hash) const {
    if (capacity != 0) __builtin_prefetch(&slots[hash & (capacity - 1)]);
  }

  void release() {
    platform::table_free(slots, size_t{capacity} * sizeof(Slot));
    *this = HashTable{};
  }
};

// The slot of a table of items kept elsewhere: the item's hash and address.
template <class T>
struct ItemSlot {
  uint32_t hash;
  T* item;
  bool used() const { return item != nullptr; }
};
