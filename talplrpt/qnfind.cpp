// The tally store: one QNREC per questionnaire name field (QNFIND), its 20
// lists of tally entries (ADDENTRY, ENTFIND) and the user IDs already
// counted for it (USERHAS, USERADD). Records and texts are carved from
// blocks of RPTALLOC and never freed; the program ends after the report.
//
// The lists keep their order and meaning (the first entry whose text matches
// an answer wins), but are searched through hashes so that a large response
// file costs time in proportion to its size: names and user IDs by their
// bytes, entry texts without wildcards by their text folded to lower case.
// Entries of fixed length ("@" but no "*") match answers of their own length
// only and are kept per length; entries with "*" are tried in list order. Of the first
// candidate of each kind, the one earliest in the list is the match; the
// kinds are the pattern rules' own (pattern_kind). The response reader's
// look-ups (tally.h) take lengths and hashes it has worked out ahead; user
// tables hold 8-byte slots with the IDs' texts apart. Every table is a
// HashTable. Only the calling thread changes the store; the response
// reader's counting threads look up entries (entry_find) while it does not
// change them.
#include <cstdlib>
#include <cstring>
#include <new>

#include "talplrpt/hashtab.h"
#include "talplrpt/tally.h"
#include "talplrpt/talplrpt.h"

QNREC* QNFIRST = nullptr;
QNREC* QNLAST = nullptr;

// The store's helpers are in a namespace of their own because UidTable and
// EntIndex, named in the header, are made of them.
namespace tally {

// ---- Memory ------------------------------------------------------------------

// Blocks of RPTALLOC, linked so that they stay reachable.
struct Block {
  Block* next;
  uint32_t used;
  uint32_t size;
};
constexpr uint16_t kBlockSize = 65520;
Block* blocks = nullptr;

void* carve(size_t size) {
  size = (size + 7) & ~size_t{7};
  if (blocks == nullptr || blocks->used + size > blocks->size) {
    auto* block = static_cast<Block*>(RPTALLOC(kBlockSize));
    block->next = blocks;
    block->used = (sizeof(Block) + 7) & ~7u;
    block->size = kBlockSize;
    blocks = block;
  }
  void* p = reinterpret_cast<char*>(blocks) + blocks->used;
  blocks->used += static_cast<uint32_t>(size);
  std::memset(p, 0, size);
  return p;
}

char* carve_text(const char* text, size_t length) {
  char* copy = static_cast<char*>(carve(length + 1));
  std::memcpy(copy, text, length);
  return copy;
}

// Out of memory in the store is the program's out-of-memory error.
void no_memory() { RPTERR("      OUT OF MEMORY ERROR!"); }

// ---- Hashing -------------------------------------------------------------------

inline uint32_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 29;
  return static_cast<uint32_t>(h);
}

inline uint64_t load64(const char* s) {
  uint64_t w;
  std::memcpy(&w, s, 8);
  return w;
}
inline uint64_t load32(const char* s) {
  uint32_t w;
  std::memcpy(&w, s, 4);
  return w;
}

// Bytes i to n - 1 of a text (at most 8) as one word, the rest zero, read
// without touching a byte outside the text: a short text by overlapping
// loads, the last piece of a longer one by the word that ends with it.
inline uint64_t word_at(const char* s, size_t i, size_t n) {
  size_t r = n - i;
  if (r >= 8) return load64(s + i);
  if (n >= 8) return load64(s + n - 8) >> (8 * (8 - r));
  const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
  if (r >= 4) return load32(s) | (load32(s + r - 4) << (8 * (r - 4)));
  if (r == 0) return 0;
  return uint64_t{b[0]} | (uint64_t{b[r / 2]} << (8 * (r / 2))) | (uint64_t{b[r - 1]} << (8 * (r - 1)));
}

// The letters A to Z of all 8 bytes of a word to lower case at once: a byte
// gets 20h added when it is below 80h, at least 'A' and at most 'Z'.
inline uint64_t fold_word(uint64_t w) {
  constexpr uint64_t ones = 0x0101010101010101ULL, high = 0x8080808080808080ULL;
  uint64_t low7 = w & ~high;
  uint64_t from_a = low7 + ones * (0x80 - 'A');
  uint64_t past_z = low7 + ones * (0x80 - 'Z' - 1);
  uint64_t letters = (from_a ^ past_z) & ~w & high;
  return w | (letters >> 2);
}

template <bool Folded>
uint32_t hash_text(const char* s, size_t n) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
  for (size_t i = 0; i < n; i += 8) {
    uint64_t w = word_at(s, i, n);
    if (Folded) w = fold_word(w);
    h = (h ^ w) * 0x100000001b3ULL;
    h ^= h >> 29;
  }
  return mix(h);
}

uint32_t hash_bytes(const char* s, size_t n) { return hash_text<false>(s, n); }
uint32_t hash_folded(const char* s, size_t n) { return hash_text<true>(s, n); }

// The same hash of a text that may be read up to 8 bytes past its end: whole
// words, the bytes past the end masked off.
template <bool Folded>
uint32_t hash_padded(const char* s, size_t n) {
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w = load64(s + i);
    if (Folded) w = fold_word(w);
    h = (h ^ w) * 0x100000001b3ULL;
    h ^= h >> 29;
  }
  if (i < n) {
    uint64_t w = load64(s + i) & ((uint64_t{1} << (8 * (n - i))) - 1);
    if (Folded) w = fold_word(w);
    h = (h ^ w) * 0x100000001b3ULL;
    h ^= h >> 29;
  }
  return mix(h);
}

bool same_folded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (fold(static_cast<uint8_t>(a[i])) != fold(static_cast<uint8_t>(b[i]))) return false;
  return b[n] == '\0';
}

// The same for an answer that may be read 8 bytes past its end, against an
// entry text: entry texts are carved in whole words, so the words that hold
// the text and its NUL can be read.
bool same_folded_padded(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (fold_word(load64(a + i)) != fold_word(load64(b + i))) return false;
  if (i < n) {
    uint64_t mask = (uint64_t{1} << (8 * (n - i))) - 1;
    if (((fold_word(load64(a + i)) ^ fold_word(load64(b + i))) & mask) != 0) return false;
  }
  return b[n] == '\0';
}

// A growing list of entries in list order.
struct EntList {
  ANSENT** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  void add(ANSENT* entry) {
    if (count == capacity) {
      uint32_t wider = capacity == 0 ? 4 : capacity * 2;
      auto** fresh = static_cast<ANSENT**>(std::realloc(items, wider * sizeof(ANSENT*)));
      if (fresh == nullptr) no_memory();
      items = fresh;
      capacity = wider;
    }
    items[count++] = entry;
  }

  // The first entry before `limit` (in list order) that matches.
  ANSENT* first_match(const char* answer, const ANSENT* limit) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (limit != nullptr && items[i]->order >= limit->order) return nullptr;
      if (PATMATCH(answer, items[i]->text)) return items[i];
    }
    return nullptr;
  }
};

HashTable<ItemSlot<QNREC>> names;
QNREC* last_found = nullptr;

// The lines of one submission stand together and name the same user: the
// answer of the last look-up is kept for the next line.
struct LastUser {
  const QNREC* record = nullptr;
  char uid[32] = {};
  size_t length = 0;
  uint32_t hash = 0;
  bool counted = false;
};
LastUser last_user;

}  // namespace tally

using namespace tally;

// The user IDs of a questionnaire (at most 29 characters each). The table
// holds only each ID's hash and where its text lies, 8 bytes a slot, so
// that a look-up of an ID not yet counted, the common case, touches one
// place in a small table; the texts stand one after another, each after a
// byte with its length.
struct UidTable {
  struct Slot {
    uint32_t hash;
    uint32_t at;  // 1 + offset of the text's length byte; 0 when the slot is free
    bool used() const { return at != 0; }
  };
  HashTable<Slot, 11> table;
  char* text = nullptr;
  size_t used = 0;
  size_t room = 0;

  auto same(const char* uid, size_t length) const {
    return [=, this](const Slot& slot) {
      const char* t = text + slot.at - 1;
      return static_cast<uint8_t>(t[0]) == length && std::memcmp(t + 1, uid, length) == 0;
    };
  }

  // Keeps the text and returns its slot value.
  uint32_t keep(const char* uid, size_t length) {
    if (used + length + 1 > room) {
      size_t wider = room == 0 ? 4096 : room * 2;
      auto* fresh = static_cast<char*>(std::realloc(text, wider));
      if (fresh == nullptr) no_memory();
      text = fresh;
      room = wider;
    }
    uint32_t at = static_cast<uint32_t>(used) + 1;
    text[used] = static_cast<char>(length);
    std::memcpy(text + used + 1, uid, length);
    used += length + 1;
    return at;
  }
};

constexpr int kMaxAnswer = 255;

struct EntIndex {
  uint32_t entries = 0;
  HashTable<ItemSlot<ANSENT>> exact;  // texts without wildcards, by folded text
  EntList starred;                    // texts that may match any length
  EntList* by_length = nullptr;       // texts of fixed length, by length (kMaxAnswer lists)
};

namespace {

// A few records are walked; more are found through their hash.
QNREC* find_name(const char* name8, uint32_t hash) {
  uint64_t key = load64(name8);
  if (names.count <= 8) {
    for (QNREC* r = QNFIRST; r != nullptr; r = r->next)
      if (load64(r->name) == key) return r;
    return nullptr;
  }
  auto same = [&](const ItemSlot<QNREC>& s) { return load64(s.item->name) == key; };
  auto* slot = names.find(hash, same);
  return slot != nullptr ? slot->item : nullptr;
}

}  // namespace

QNREC* QNFIND(const char* name8) {
  if (QNFIRST == nullptr) {  // an empty store starts its index afresh
    names.release();
    last_found = nullptr;
    last_user = LastUser{};
  }
  if (last_found != nullptr && std::memcmp(last_found->name, name8, 8) == 0) return last_found;
  QNREC* record = find_name(name8, names.count <= 8 ? 0 : hash_bytes(name8, 8));
  if (record == nullptr) {
    uint32_t hash = hash_bytes(name8, 8);
    record = new (carve(sizeof(QNREC))) QNREC{};
    std::memcpy(record->name, name8, 8);
    if (QNLAST == nullptr) QNFIRST = record;
    else QNLAST->next = record;
    QNLAST = record;
    if (!names.add(ItemSlot<QNREC>{hash, record})) no_memory();
  }
  last_found = record;
  return record;
}

ANSENT* ADDENTRY(QNREC* record, int question, const char* text) {
  EntIndex*& index = record->index[question];
  if (index == nullptr) index = new (carve(sizeof(EntIndex))) EntIndex{};

  size_t length = std::strlen(text);
  auto* entry = new (carve(sizeof(ANSENT))) ANSENT{};
  entry->text = carve_text(text, length);
  entry->order = index->entries++;
  if (record->last[question] == nullptr) record->first[question] = entry;
  else record->last[question]->next = entry;
  record->last[question] = entry;

  switch (pattern_kind(text)) {
    case PatternKind::kFree:
      index->starred.add(entry);
      break;
    case PatternKind::kFixed:
      if (length < kMaxAnswer) {  // longer texts can match no answer
        if (index->by_length == nullptr) {
          index->by_length = static_cast<EntList*>(std::calloc(kMaxAnswer, sizeof(EntList)));
          if (index->by_length == nullptr) no_memory();
        }
        index->by_length[length].add(entry);
      }
      break;
    case PatternKind::kExact: {
      uint32_t hash = hash_folded(text, length);
      // Only the first of equal texts can ever be the first match.
      auto same = [&](const ItemSlot<ANSENT>& s) {
        return same_folded(text, s.item->text, length);
      };
      if (index->exact.find(hash, same) == nullptr &&
          !index->exact.add(ItemSlot<ANSENT>{hash, entry}))
        no_memory();
      break;
    }
  }
  return entry;
}

namespace {

// The first entry whose text matches the answer: of the first exact entry
// with the answer's folded text (`best`, found by the caller), the first "@"
// entry of its length and the first "*" entry that match, the one earliest
// in the list.
ANSENT* first_entry(const EntIndex* index, const char* answer, size_t length, ANSENT* best) {
  if (index->by_length != nullptr && length < kMaxAnswer) {
    if (ANSENT* e = index->by_length[length].first_match(answer, best)) best = e;
  }
  if (index->starred.count != 0) {
    if (ANSENT* e = index->starred.first_match(answer, best)) best = e;
  }
  return best;
}

}  // namespace

ANSENT* ENTFIND(QNREC* record, int question, const char* answer) {
  const EntIndex* index = record->index[question];
  if (index == nullptr) return nullptr;
  size_t length = std::strlen(answer);
  auto* slot = index->exact.find(hash_folded(answer, length), [&](const ItemSlot<ANSENT>& s) {
    return same_folded(answer, s.item->text, length);
  });
  return first_entry(index, answer, length, slot != nullptr ? slot->item : nullptr);
}

namespace {

// A user ID is read as at most 29 characters; a longer one counts as its
// first 29. It comes in 32 bytes, zero past its end, compared whole. The
// lines of a submission name the same user one after another: the last ID
// asked about, with its answer, saves looking it up again.
bool seen(QNREC* record, const char* uid, size_t length, uint32_t hash, bool add) {
  LastUser& last = last_user;
  bool known = last.record == record && last.length == length &&
               std::memcmp(last.uid, uid, sizeof last.uid) == 0;
  if (!known) {
    last.record = record;
    std::memcpy(last.uid, uid, sizeof last.uid);
    last.length = length;
    last.hash = hash;
    const UidTable* users = record->users;
    last.counted = users != nullptr && users->table.find(hash, users->same(uid, length)) != nullptr;
  }
  if (!add || last.counted) return last.counted;
  if (record->users == nullptr) record->users = new (carve(sizeof(UidTable))) UidTable{};
  UidTable& users = *record->users;
  if (!users.table.room(64)) no_memory();
  UidTable::Slot* slot = users.table.place(last.hash, users.same(uid, length));
  users.table.fill(slot, UidTable::Slot{last.hash, users.keep(uid, length)});
  last.counted = true;
  return false;
}

// Public callers' IDs may end anywhere: copied where they can be read whole.
int user_seen(QNREC* record, const char* uid, bool add) {
  char padded[48] = {};
  size_t length = std::strlen(uid);
  if (length > 29) length = 29;
  std::memcpy(padded, uid, length);
  return seen(record, padded, length, hash_padded<false>(padded, length), add) ? 1 : 0;
}

}  // namespace

int USERHAS(QNREC* record, const char* uid) { return user_seen(record, uid, false); }

int USERADD(QNREC* record, const char* uid) { return user_seen(record, uid, true); }

// ---- The response reader's look-ups -----------------------------------------------

namespace tally {

uint32_t uid_hash(const char* uid, size_t length) { return hash_padded<false>(uid, length); }

uint32_t answer_hash(const char* answer, size_t length) {
  return hash_padded<true>(answer, length);
}

bool answer_same(const char* answer, const char* text, size_t length) {
  return same_folded_padded(answer, text, length);
}

void look_ahead(const QNREC* record, int question, uint32_t uid_hash, uint32_t answer_hash) {
  if (uid_hash != 0 && record->users != nullptr) record->users->table.prefetch(uid_hash);
  if (const EntIndex* index = record->index[question]; answer_hash != 0 && index != nullptr)
    index->exact.prefetch(answer_hash);
}

bool user_seen(QNREC* record, const char* uid, size_t length, uint32_t hash, bool add) {
  return seen(record, uid, length, hash, add);
}

ANSENT* entry_find(QNREC* record, int question, const char* answer, size_t length, uint32_t hash) {
  const EntIndex* index = record->index[question];
  if (index == nullptr) return nullptr;
  auto* slot = index->exact.find(hash, [&](const ItemSlot<ANSENT>& s) {
    return same_folded_padded(answer, s.item->text, length);
  });
  return first_entry(index, answer, length, slot != nullptr ? slot->item : nullptr);
}

ANSENT* entry_adopt(QNREC* record, int question, ANSENT* entry, size_t length, uint32_t hash) {
  EntIndex*& index = record->index[question];
  if (index == nullptr) index = new (carve(sizeof(EntIndex))) EntIndex{};
  if (!index->exact.room()) no_memory();
  auto* slot = index->exact.place(hash, [&](const ItemSlot<ANSENT>& s) {
    return same_folded_padded(entry->text, s.item->text, length);
  });
  if (slot->used()) return slot->item;
  entry->next = nullptr;
  entry->order = index->entries++;
  if (record->last[question] == nullptr) record->first[question] = entry;
  else record->last[question]->next = entry;
  record->last[question] = entry;
  index->exact.fill(slot, ItemSlot<ANSENT>{hash, entry});
  return entry;
}

}  // namespace tally
