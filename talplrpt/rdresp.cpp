// RDRESP tallies the response file talprsps.txt into the tally store,
// reading it from its last line to its first, so that each user's latest
// submission of a questionnaire is counted and the earlier ones skipped.
// Each line is "%8c%d%29s%1s%1s" (name field, question, user ID, optional sex
// flag, paid flag) with the answer from column 45.
//
// The file is cut into blocks of 1 MiB from its end (rdblock.h). Reading
// threads take the blocks in turn (the first, third, ... block from the end
// to one, the second, fourth, ... to the other): each reads its block (only
// that block is held in memory), cuts it into lines from the last to the
// first, reads their fields, takes the hashes of their user IDs and answers
// (tally.h), numbers their names and answers, and hands them on in batches.
// The calling thread alone touches the tally store and
// the screen: it counts the batches block after block, each block's lines
// in their order from its end, so exactly as if it read the file itself
// from its last line to its first, and ends through RPTERR on a bad line or
// a read error when it comes to it. On one CPU the calling thread is the
// one reader and counts each batch as it is filled. With more CPUs, up to four threads
// read and the counting itself is split by user among counting threads (see
// "Split counting" below), the calling thread keeping the records, the
// screen and the store's entries.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"
#include "talplrpt/hashtab.h"
#include "talplrpt/rdblock.h"
#include "talplrpt/tally.h"
#include "talplrpt/talplrpt.h"

namespace {

using rdblock::BlockReader;
using rdblock::Cut;
using rdblock::Fields;
using rdblock::kLineMax;
using rdblock::kSlack;

constexpr const char* kFile = "talprsps.txt";

// ---- Batches handed from the reading threads to the counting one ---------------

// A line as counted: its fields copied out of the file's block.
struct Line {
  char name[8];
  char progress[11];
  uint8_t progress_length;
  uint8_t question;     // 0 for a bad line, the batch's last
  uint8_t uid_length;
  char sex, paid;
  uint16_t name_number; // names numbered in the order met, kNoNumber past kNames
  bool same_user;       // name field and user ID as in the line before
  uint8_t shard;        // the counting thread of the line's user when counting is split
  uint16_t answer_at;   // in the batch's texts (below kTexts), NUL-terminated
  uint16_t answer_length;
  uint32_t uid_hash;
  uint32_t answer_hash;  // folded; 0 when the answer's number was met before
  uint32_t answer_number;  // answers numbered per name and question, or kNoAnswer
  char uid[32];         // zero-filled past the ID, so that it is read in words
};

constexpr int kLines = 2048;
constexpr int kNames = 4096;
constexpr uint16_t kNoNumber = 0xFFFF;
constexpr uint32_t kAnswers = 1 << 18;  // answers numbered by a reading thread, at most
constexpr uint32_t kNoAnswer = 0xFFFFFFFF;
constexpr size_t kTexts = 64 * 1024;
constexpr int kBatches = 8;
constexpr int kReaders = 4;   // reading threads, at most
constexpr int kFewReaders = 2;   // reading threads on 2 to kSplitCpus - 1 CPUs
// Readers on the calling thread alone: one, whose numbers of names and
// answers then serve the whole file.
constexpr int kSoloReaders = 1;
constexpr int kWorkers = 8;   // counting threads, at most, when counting is split
constexpr int kShards = 4;    // counting threads chosen by the CPUs, at most
constexpr int kSplitCpus = 6;  // CPUs from which the counting is split
constexpr int kSpins = 4000;  // pauses, some hundred microseconds

enum class End { kNone, kBlockDone, kBadLine, kReadError };

struct Batch {
  int count = 0;
  End end = End::kNone;
  size_t used = 0;
  Line lines[kLines];
  char texts[kTexts + kLineMax + kSlack];  // answers
  // Split counting: each line's record, found by the calling thread, and
  // the counting threads yet to count the batch.
  QNREC* records[kLines];
  std::atomic<int> left{0};
};

// Each reading thread has batches of its own, which go round: it fills
// `filled` % kBatches while the counter counts `counted` % kBatches. A thread that finds nothing to do
// waits a little before it sleeps, as the other hands on a batch about every
// tenth of a millisecond and waking a sleeping thread takes longer.
struct Handoff {
  Batch batches[kBatches];
  std::atomic<long> filled{0};
  std::atomic<long> counted{0};
  std::atomic<long> sequenced{0};  // split counting: batches whose records are found
  std::atomic<int> sleepers{0};
  std::atomic<bool> stop{false};  // the counter needs no more
  std::mutex lock;
  std::condition_variable change;
  // Waiting spins first only where every thread has a CPU of its own: on
  // fewer, the spin would keep the other side from the CPU it needs.
  bool spins = true;

  template <class Ready>
  void wait_until(Ready ready) {
    for (int i = 0; spins && i < kSpins; ++i) {
      if (ready()) return;
      pause();
    }
    std::unique_lock<std::mutex> hold(lock);
    ++sleepers;
    change.wait(hold, ready);
    --sleepers;
  }

  void advance(std::atomic<long>& count) {
    ++count;
    wake();
  }

  void wake() {
    if (sleepers > 0) {
      { std::lock_guard<std::mutex> hold(lock); }
      change.notify_all();
    }
  }

  static void pause() {
#if defined(__SSE2__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
  }
};

struct Counter;

// A reading thread's side: it cuts its blocks into lines, reads their
// fields, numbers their names and answers and fills its batches.
struct Reader {
  Handoff* handoff;
  int first_block;
  long blocks;
  int stride = kReaders;  // reading threads: this one takes every stride-th block
  uint32_t shards = 1;    // counting threads the users are split among
  uint32_t answer_cap = kAnswers;  // answers numbered, at most
  // How often the answers of a name and question (the key, folded into
  // kKeys counters) were numbered and how often they got a new number. A
  // question whose answers are mostly new, free text, gains nothing by the
  // numbers: its answers are no longer numbered, and the counter finds
  // their entries in the store, through the look-up it asks for ahead.
  static constexpr uint32_t kKeys = 1024, kTrial = 4096;
  struct KeyUse {
    uint32_t tries, fresh;
  };
  KeyUse* uses = nullptr;
  uint8_t last_shard = 0;
  Batch* batch = nullptr;
  // Set when no thread could be started: the calling thread cuts the blocks
  // itself and counts each batch at once.
  Counter* counting = nullptr;
  End counted_end = End::kNone;
  // The name fields met so far, numbered from 0.
  struct NameSlot {
    uint64_t key;
    uint32_t hash;
    uint32_t number;  // the name's number + 1; 0 when the slot is free
    bool used() const { return number != 0; }
  };
  HashTable<NameSlot> names;
  uint16_t numbered = 0;
  uint64_t last_key = 0;
  uint16_t last_number = kNoNumber;
  // The user of the line before in the block.
  char last_uid[32] = {};
  int last_uid_length = -1;
  uint16_t last_number_of_user = kNoNumber;
  // The answers met so far, by name number, question and text as it
  // stands, numbered from 0: the counter keeps for each number the entry
  // that such an answer is counted under. Answers equal but for case get
  // numbers of their own and find the same entry, as the patterns fold
  // case; taken as they stand, they are hashed and compared without
  // folding. Texts are kept whole, each with its NUL in whole words of 8
  // bytes.
  // A slot holds what telling two answers apart needs but their texts, so
  // that a look-up touches the slot and the text, not a record in between:
  // `tag` is the key (name number and question) above the length.
  struct AnswerSlot {
    uint32_t hash;
    uint32_t number;  // the answer's number + 1; 0 when the slot is free
    uint32_t at;      // in `kept_texts`
    uint32_t tag;
    bool used() const { return number != 0; }
  };
  HashTable<AnswerSlot> answers;
  uint32_t kept_count = 0;
  char* kept_texts = nullptr;
  size_t texts_used = 0, texts_room = 0;
  BlockReader cutter;

  ~Reader() { release(); }

  // Gives back the numbering's tables once the reading is done.
  void release() {
    names.release();
    answers.release();
    std::free(kept_texts);
    kept_texts = nullptr;
    std::free(uses);
    uses = nullptr;
    texts_used = texts_room = 0;
  }

  // The number of the answer; kNoAnswer once kAnswers are numbered (or
  // memory runs short): the counter then finds its entry in the store.
  // Both texts can be read in whole words, a word past the end.
  static bool same_bytes(const char* a, const char* b, size_t n) {
    uint64_t x, y;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    if (i == n) return true;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    return ((x ^ y) & ((uint64_t{1} << (8 * (n - i))) - 1)) == 0;
  }

  // 32 bytes of `uid` (its `length` characters and what follows), zero
  // past the ID.
  static void copy_uid(char* to, const char* uid, int length) {
    alignas(16) static const unsigned char kKeep[64] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint64_t w[4], keep[4];
    std::memcpy(w, uid, 32);
    std::memcpy(keep, kKeep + 32 - length, 32);
    for (int i = 0; i < 4; ++i) w[i] &= keep[i];
    std::memcpy(to, w, 32);
  }

  static bool same_uid(const char* a, const char* b) {
    uint64_t x[4], y[4];
    std::memcpy(x, a, 32);
    std::memcpy(y, b, 32);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
  }

  // The hash that finds an answer's number, the reader's own: a text that
  // can be read 8 bytes past its end, taken in words.
  static uint32_t text_hash(const char* text, size_t length) {
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15ULL;
    uint64_t h = (length + 1) * kOdd, w;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      std::memcpy(&w, text + i, 8);
      h = (h ^ w) * kOdd;
      h ^= h >> 29;
    }
    if (i < length) {
      std::memcpy(&w, text + i, 8);
      h = (h ^ (w & ((uint64_t{1} << (8 * (length - i))) - 1))) * kOdd;
    }
    return static_cast<uint32_t>(h ^ h >> 32);
  }

  bool free_text(uint32_t key) {
    if (uses == nullptr) {
      uses = static_cast<KeyUse*>(std::calloc(kKeys, sizeof(KeyUse)));
      if (uses == nullptr) return false;
    }
    const KeyUse& u = uses[key % kKeys];
    return u.tries >= kTrial && u.fresh * 2 > u.tries;
  }

  // `fresh` is set when the answer gets a new number.
  uint32_t answer_number(uint32_t key, const char* answer, size_t length, uint32_t text_hash,
                         bool& fresh) {
    uint32_t hash = text_hash ^ (key * 0x9E3779B1u);
    uint32_t tag = key << 8 | static_cast<uint32_t>(length);
    auto same = [&](const AnswerSlot& slot) {
      return slot.tag == tag && same_bytes(answer, kept_texts + slot.at, length);
    };
    KeyUse* use = uses != nullptr ? &uses[key % kKeys] : nullptr;
    if (use != nullptr && use->tries < kTrial) ++use->tries;
    if (const AnswerSlot* slot = answers.find(hash, same)) return slot->number - 1;
    fresh = true;
    if (use != nullptr && use->tries < kTrial) ++use->fresh;
    if (kept_count == answer_cap || !keep_room(length)) return kNoAnswer;
    uint32_t number = kept_count++;
    auto at = static_cast<uint32_t>(texts_used);
    char* text = kept_texts + texts_used;
    size_t whole = (length + 8) & ~size_t{7};
    std::memset(text + (whole - 8), 0, 8);
    std::memcpy(text, answer, length);
    texts_used += whole;
    answers.add(AnswerSlot{hash, number + 1, at, tag});  // keep_room made the room
    return number;
  }

  // Room for one more answer of `length` characters.
  bool keep_room(size_t length) {
    if (!answers.room(1024)) return false;
    if (texts_used + length + 8 > texts_room) {
      size_t wider = texts_room == 0 ? 65536 : texts_room * 2;
      auto* fresh = static_cast<char*>(std::realloc(kept_texts, wider));
      if (fresh == nullptr) return false;
      kept_texts = fresh;
      texts_room = wider;
    }
    return true;
  }

  // The name's number; kNoNumber past kNames names (or when memory runs
  // short): the store finds it by its name.
  uint16_t number_of(const char* name8) {
    uint64_t key;
    std::memcpy(&key, name8, 8);
    if (last_number != kNoNumber && key == last_key) return last_number;
    uint32_t hash = static_cast<uint32_t>((key * 0x9e3779b97f4a7c15ULL) >> 32);
    auto same = [&](const NameSlot& slot) { return slot.key == key; };
    const NameSlot* slot = names.find(hash, same);
    if (slot == nullptr) {
      if (numbered == kNames || !names.add(NameSlot{key, hash, ++numbered})) return kNoNumber;
      slot = names.find(hash, same);
    }
    last_key = key;
    last_number = static_cast<uint16_t>(slot->number - 1);
    return last_number;
  }

  // The batch being filled; null when the counter needs no more.
  Batch* current() {
    if (batch == nullptr && counting != nullptr) {
      batch = &handoff->batches[0];
      batch->count = 0;
      batch->used = 0;
      batch->end = End::kNone;
    }
    if (batch == nullptr) {
      handoff->wait_until(
          [&] { return handoff->stop || handoff->filled - handoff->counted < kBatches; });
      if (handoff->stop) return nullptr;
      batch = &handoff->batches[handoff->filled % kBatches];
      batch->count = 0;
      batch->used = 0;
      batch->end = End::kNone;
    }
    return batch;
  }

  bool hand_on(End end);

  // Adds a line (more than 8 characters; 72 bytes from its start and
  // kSlack past its end can be read). False after a bad line or when the
  // counter needs no more.
  bool add(const char* text, size_t length) {
    Fields f;
    if (!rdblock::fast_fields(text, length, f)) {
      char copy[kLineMax + 1 + kSlack] = {};
      std::memcpy(copy, text, length);
      f = Fields{};
      rdblock::scan_fields(copy, length, f);
      f.uid = f.uid == nullptr ? nullptr : text + (f.uid - copy);
      f.flag1 = f.flag1 == nullptr ? nullptr : text + (f.flag1 - copy);
      f.flag2 = f.flag2 == nullptr ? nullptr : text + (f.flag2 - copy);
    }
    Batch* b = batch != nullptr ? batch : current();
    if (b == nullptr) return false;
    Line& l = b->lines[b->count++];
    std::memcpy(l.name, text, 8);
    size_t shown = length < 11 ? length : 11;
    std::memcpy(l.progress, text, 11);  // only `shown` are shown; 72 can be read
    l.progress_length = static_cast<uint8_t>(shown);
    if ((f.read != 4 && f.read != 5) || f.question < 1 || f.question > 20) {
      l.question = 0;
      hand_on(End::kBadLine);
      return false;
    }
    l.question = static_cast<uint8_t>(f.question);
    l.sex = f.read == 5 ? f.flag1[0] : ' ';
    l.paid = f.read == 5 ? f.flag2[0] : f.flag1[0];
    // Hashes are taken from the block, not from the copies just written.
    uint16_t number = number_of(text);
    l.name_number = number;
    l.uid_length = static_cast<uint8_t>(f.uid_length);
    // The ID ends at most 29 characters on, within the line, whose end
    // may be read past by kSlack: 32 bytes are read and zeroed past the ID,
    // and compared whole with the line before's, kept the same way.
    copy_uid(l.uid, f.uid, f.uid_length);
    l.same_user = number != kNoNumber && number == last_number_of_user &&
                  f.uid_length == last_uid_length && same_uid(last_uid, l.uid);
    l.uid_hash = 0;  // the line before's, which the store holds already
    if (!l.same_user) {
      l.uid_hash = tally::uid_hash(f.uid, l.uid_length);
      last_shard = static_cast<uint8_t>((uint64_t{l.uid_hash} * shards) >> 32);
      std::memcpy(last_uid, l.uid, sizeof last_uid);
      last_uid_length = f.uid_length;
      last_number_of_user = number;
    }
    l.shard = last_shard;
    size_t answer_length = length > 45 ? length - 45 : 0;
    // The folded hash finds the answer's entry in the store: the counter
    // needs it for an answer met for the first time or without a number,
    // and works it out itself for the rare number whose first line was
    // not counted.
    // Split counting finds answers by their folded text alone.
    uint32_t key = uint32_t{number} << 5 | l.question;
    bool fresh = number == kNoNumber || answer_cap == 0 || free_text(key);
    l.answer_number = fresh ? kNoAnswer
                            : answer_number(key, text + 45, answer_length,
                                            text_hash(text + 45, answer_length), fresh);
    l.answer_hash = fresh ? tally::answer_hash(text + 45, answer_length) : 0;
    // Copied in whole pieces of 16: the line can be read kSlack past its
    // end and the texts have room past kTexts for a line and more.
    char* answer = b->texts + b->used;
    for (size_t i = 0; i < answer_length; i += 16) std::memcpy(answer + i, text + 45 + i, 16);
    answer[answer_length] = '\0';
    l.answer_at = static_cast<uint16_t>(b->used);
    l.answer_length = static_cast<uint16_t>(answer_length);
    b->used += (answer_length + 8) & ~size_t{7};
    if (b->count == kLines || b->used >= kTexts) return hand_on(End::kNone);
    return true;
  }

  static bool take_line(void* self, const char* text, size_t length) {
    return static_cast<Reader*>(self)->add(text, length);
  }

  // Hands on the lines that start in block k, from the last to the first.
  // False when the reading ends: a bad line, a read error, or the counter
  // needs no more.
  bool cut(long k) {
    last_uid_length = -1;  // the line before is another thread's
    switch (cutter.cut(k, take_line, this)) {
      case Cut::kDone:
        return hand_on(End::kBlockDone);
      case Cut::kStopped:
        return false;
      case Cut::kReadError:
        break;
    }
    hand_on(End::kReadError);
    return false;
  }

  void run() {
    for (long k = first_block; k < blocks; k += stride)
      if (!cut(k)) return;
  }
};

// ---- Counting ------------------------------------------------------------------

// Lines ahead of the one counted whose look-ups are asked for.
constexpr int kAhead = 16;

// The counting thread's side: the records of the names each reading
// thread numbered, and whether the user of the line before is counted by
// now.
struct Counter {
  QNREC* records[kReaders][kNames] = {};
  // The entry each numbered answer is counted under: the first entry of
  // its question that matches it stays the first, as entries are only ever
  // added at the end, and an entry made from an answer matches it.
  ANSENT** entries[kReaders] = {};
  uint32_t known_answers[kReaders] = {};  // the numbers `entries` has room for
  bool counted = false;

  ~Counter() {
    for (ANSENT** e : entries) std::free(e);
  }

  // The place of the answer's entry; null when the answer has no number.
  ANSENT** entry_of(int reader, uint32_t number) {
    if (number == kNoAnswer) return nullptr;
    if (number >= known_answers[reader]) {
      uint32_t room = known_answers[reader] == 0 ? 4096 : known_answers[reader] * 2;
      while (room <= number) room *= 2;
      auto* more = static_cast<ANSENT**>(std::malloc(room * sizeof(ANSENT*)));
      if (more == nullptr) RPTERR("      OUT OF MEMORY ERROR!");
      uint32_t had = known_answers[reader];
      if (had != 0) std::memcpy(more, entries[reader], had * sizeof(ANSENT*));
      std::memset(more + had, 0, (room - had) * sizeof(ANSENT*));
      std::free(entries[reader]);
      entries[reader] = more;
      known_answers[reader] = room;
    }
    return &entries[reader][number];
  }

  QNREC* record_of(int reader, const Line& l) {
    QNREC** known = l.name_number != kNoNumber ? &records[reader][l.name_number] : nullptr;
    if (known != nullptr && *known != nullptr) return *known;
    char name[9];
    std::memcpy(name, l.name, 8);
    name[8] = '\0';
    QNREC* record = QNFIND(name);
    if (known != nullptr) *known = record;
    return record;
  }

  void look_ahead(int reader, const Line& l) const {
    if (l.name_number == kNoNumber) return;
    const QNREC* record = records[reader][l.name_number];
    if (record == nullptr) return;
    const ANSENT* entry =
        l.answer_number < known_answers[reader] ? entries[reader][l.answer_number] : nullptr;
    if (entry != nullptr) __builtin_prefetch(entry);
    uint32_t uid_hash = l.same_user ? 0 : l.uid_hash, answer_hash = entry != nullptr ? 0 : l.answer_hash;
    if ((uid_hash | answer_hash) != 0) tally::look_ahead(record, l.question - 1, uid_hash, answer_hash);
  }

  void count(int reader, const Batch& b, const Line& l) {
    PROGLINE(l.progress, l.progress_length);
    QNREC* record = record_of(reader, l);
    // A user is recorded by the line for question 1, after it is counted;
    // recording first changes nothing, as that line's count does not look
    // at the user list. The line before asked about the same user when it
    // names the same one.
    bool skip = counted;
    if (!l.same_user || (l.question == 1 && !counted)) {
      skip = tally::user_seen(record, l.uid, l.uid_length, l.uid_hash, l.question == 1);
      counted = skip || l.question == 1;
    }
    if (skip) return;
    ANSENT** known = entry_of(reader, l.answer_number);
    ANSENT* entry = known != nullptr ? *known : nullptr;
    if (entry == nullptr) {
      int index = l.question - 1;
      const char* answer = b.texts + l.answer_at;
      uint32_t hash = l.answer_hash != 0 ? l.answer_hash : tally::answer_hash(answer, l.answer_length);
      entry = tally::entry_find(record, index, answer, l.answer_length, hash);
      if (entry == nullptr) entry = ADDENTRY(record, index, answer);
      if (known != nullptr) *known = entry;
    }
    ++entry->total;
    if (l.sex != 'F') ++entry->male;
    if (l.paid == 'P') ++entry->paid;
  }

  // Split counting: shows the progress of a batch's good lines and finds
  // their records; the end the batch reports.
  End sequence_batch(int reader, Batch& b) {
    int good = b.end == End::kBadLine ? b.count - 1 : b.count;
    for (int i = 0; i < good; ++i) {
      const Line& l = b.lines[i];
      PROGLINE(l.progress, l.progress_length);
      b.records[i] = record_of(reader, l);
    }
    if (b.end == End::kBadLine) PROGLINE(b.lines[good].progress, b.lines[good].progress_length);
    return b.end;
  }

  // Counts the good lines of a batch; the end the batch reports.
  End count_batch(int reader, const Batch& b) {
    int good = b.end == End::kBadLine ? b.count - 1 : b.count;
    for (int i = 0; i < good && i < kAhead; ++i) look_ahead(reader, b.lines[i]);
    for (int i = 0; i < good; ++i) {
      if (i + kAhead < good) look_ahead(reader, b.lines[i + kAhead]);
      count(reader, b, b.lines[i]);
    }
    if (b.end == End::kBadLine) PROGLINE(b.lines[good].progress, b.lines[good].progress_length);
    return b.end;
  }
};

// ---- Split counting ------------------------------------------------------------

// With CPUs to spare, the users are split among counting threads by the
// hash of their IDs. A line is counted when no later line of its user (in
// its questionnaire) answers question 1, which each counting thread decides
// for its own users alone, reading every batch in file order and counting
// its users' lines. The calling thread finds each line's record and shows
// the progress, in file order, before the counting threads take the batch.
// Counts are kept apart and added up at the end: an answer that matches an
// entry of the store adds to it; one that matches none makes an entry, and
// such entries are made in the order of the first counted line of each
// answer, which every counting thread notes as a position in the file. An
// answer with "*" or "@" that matches none would make a pattern that later
// answers can match: then, or when memory runs short, the split is given up
// and the file counted again on one counting thread.

// The counts of one entry of the store, or of an answer that makes one: its
// entry is then `entry` itself, its text the answer in whole words zero past
// its NUL, and is handed to the store as it stands, made in the worker's
// arena, which is kept.
struct Tally {
  ANSENT entry;    // the counts
  ANSENT* target;  // the store's entry: null for an answer that makes one
  QNREC* record;
  uint64_t first;  // the position of its first counted line
  uint32_t hash;   // the answer's folded hash
  uint16_t length;
  uint8_t question;
};

// Memory handed out in pieces of whole words, all given back together.
struct Arena {
  struct Chunk {
    Chunk* next;
  };
  Chunk* chunks = nullptr;
  char* at = nullptr;
  size_t left = 0;

  void* take(size_t size) {
    size = (size + 7) & ~size_t{7};
    if (size > left) {
      size_t bytes = size + sizeof(Chunk) > 65536 ? size + sizeof(Chunk) : 65536;
      auto* chunk = static_cast<Chunk*>(std::malloc(bytes));
      if (chunk == nullptr) return nullptr;
      chunk->next = chunks;
      chunks = chunk;
      at = reinterpret_cast<char*>(chunk + 1);
      left = bytes - sizeof(Chunk);
    }
    void* p = at;
    at += size;
    left -= size;
    return p;
  }

  // Keeps the memory to the end of the program, reachable.
  void keep() {
    static Chunk* kept = nullptr;
    while (chunks != nullptr) {
      Chunk* next = chunks->next;
      chunks->next = kept;
      kept = chunks;
      chunks = next;
    }
    left = 0;
  }

  ~Arena() {
    while (chunks != nullptr) {
      Chunk* next = chunks->next;
      std::free(chunks);
      chunks = next;
    }
  }
};

// A growing list of tallies in the order they were made.
struct TallyList {
  Tally** items = nullptr;
  size_t count = 0, room = 0;
  bool add(Tally* t) {
    if (count == room) {
      size_t wider = room == 0 ? 1024 : room * 2;
      auto** more = static_cast<Tally**>(std::realloc(items, wider * sizeof(Tally*)));
      if (more == nullptr) return false;
      items = more;
      room = wider;
    }
    items[count++] = t;
    return true;
  }
  ~TallyList() { std::free(items); }
};

inline uint32_t pointer_hash(const void* p) {
  return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) * 0x9e3779b97f4a7c15ULL) >> 32);
}

// The state the counting threads share with the calling thread.
struct Split {
  std::atomic<bool> halt{false};    // the calling thread needs no more
  std::atomic<bool> failed{false};  // a counting thread gave up
};

struct Worker {
  int shard = 0;
  bool failed = false;
  // The user IDs counted, per record, as the store keeps them: slots of the
  // hash and where the text (a length byte and the ID) lies.
  struct UserSet {
    struct Slot {
      uint32_t hash;
      uint32_t at;  // 1 + offset of the text's length byte; 0 when the slot is free
      bool used() const { return at != 0; }
    };
    QNREC* record = nullptr;
    HashTable<Slot, 11> table;
    char* text = nullptr;
    size_t used = 0, room = 0;

    auto same(const char* uid, size_t length) const {
      return [=, this](const Slot& slot) {
        const char* t = text + slot.at - 1;
        return static_cast<uint8_t>(t[0]) == length && std::memcmp(t + 1, uid, length) == 0;
      };
    }
  };
  HashTable<ItemSlot<UserSet>> sets;
  QNREC* set_record = nullptr;
  UserSet* set = nullptr;
  // The user last asked about, as the store keeps it.
  const QNREC* last_record = nullptr;
  char last_uid[32] = {};
  size_t last_length = 0;
  uint32_t last_hash = 0;
  bool last_counted = false;
  bool counted = false;  // the user of the line before is counted by now

  // The tallies by record, question and folded answer: answers equal but
  // for case match the same entries.
  HashTable<ItemSlot<Tally>> classes;
  TallyList old_list, new_list;
  Arena arena;
  uint64_t position = 0;  // lines of the file passed, from its end
  long done = 0, all_blocks = 0;  // blocks of the file counted (the current one) and in all
  long taken[kReaders] = {};

  ~Worker() { release(); }

  // Gives back all but the tallies, which is all the merge needs.
  void release() {
    for (uint32_t i = 0; i < sets.capacity; ++i)
      if (sets.slots[i].used()) {
        sets.slots[i].item->table.release();
        std::free(sets.slots[i].item->text);
      }
    sets.release();
    set = nullptr;
    set_record = nullptr;
    classes.release();
  }

  bool fail() {
    failed = true;
    return true;
  }

  // The record's set; null when it has none and `make` is not set, or
  // when memory runs short.
  UserSet* set_of(QNREC* record, bool make) {
    if (record == set_record && set != nullptr) return set;
    uint32_t hash = pointer_hash(record);
    auto same = [&](const ItemSlot<UserSet>& s) { return s.item->record == record; };
    ItemSlot<UserSet>* slot = sets.find(hash, same);
    UserSet* found = slot != nullptr ? slot->item : nullptr;
    if (found == nullptr && make) {
      void* room = arena.take(sizeof(UserSet));
      if (room == nullptr || !sets.room()) return nullptr;
      found = new (room) UserSet{};
      found->record = record;
      sets.fill(sets.place(hash, same), ItemSlot<UserSet>{hash, found});
    }
    if (found != nullptr) {
      set_record = record;
      set = found;
    }
    return found;
  }

  bool seen(QNREC* record, const char* uid, size_t length, uint32_t hash, bool add);
  void count(const Batch& b, int i);
  Tally* tally_of(QNREC* record, const Line& l, const char* answer);
  void run(Handoff* handoffs, int readers, long blocks, Split& split);
};

// USERHAS, or USERADD with `add`, for the worker's own users; a worker
// short of memory gives up (and answers that the user is counted).
bool Worker::seen(QNREC* record, const char* uid, size_t length, uint32_t hash, bool add) {
  bool known = last_record == record && last_length == length &&
               std::memcmp(last_uid, uid, sizeof last_uid) == 0;
  if (!known) {
    last_record = record;
    std::memcpy(last_uid, uid, sizeof last_uid);
    last_length = length;
    last_hash = hash;
    const UserSet* users = set_of(record, false);
    last_counted = users != nullptr && users->table.find(hash, users->same(uid, length)) != nullptr;
  }
  if (!add || last_counted) return last_counted;
  UserSet* users = set_of(record, true);
  if (users == nullptr ||
      !users->table.room(64, [&] { return tally::expected_users(users->table.count, done, all_blocks); }))
    return fail();
  if (users->used + length + 1 > users->room) {
    size_t wider = users->room == 0 ? 4096 : users->room * 2;
    auto* fresh = static_cast<char*>(std::realloc(users->text, wider));
    if (fresh == nullptr) return fail();
    users->text = fresh;
    users->room = wider;
  }
  auto* slot = users->table.place(last_hash, users->same(uid, length));
  auto at = static_cast<uint32_t>(users->used) + 1;
  users->text[users->used] = static_cast<char>(length);
  std::memcpy(users->text + users->used + 1, uid, length);
  users->used += length + 1;
  users->table.fill(slot, UserSet::Slot{last_hash, at});
  last_counted = true;
  return false;
}

// The tally an answer is counted under, made when first met; null when the
// worker gives up.
Tally* Worker::tally_of(QNREC* record, const Line& l, const char* answer) {
  size_t length = l.answer_length;
  uint32_t folded = l.answer_hash != 0 ? l.answer_hash : tally::answer_hash(answer, length);
  uint32_t hash = folded ^ (pointer_hash(record) + static_cast<uint32_t>(l.question) * 0x9E3779B1u);
  auto same = [&](const ItemSlot<Tally>& s) {
    const Tally& t = *s.item;
    return t.record == record && t.question == l.question && t.length == length &&
           tally::answer_same(answer, t.entry.text, length);
  };
  if (ItemSlot<Tally>* slot = classes.find(hash, same)) return slot->item;
  // The store is not changed while the workers count, so its entries are
  // looked up as they stand.
  ANSENT* entry = tally::entry_find(record, l.question - 1, answer, length, folded);
  if (entry == nullptr && (std::memchr(answer, tally::kAnyRun, length) != nullptr ||
                           std::memchr(answer, tally::kAnyOne, length) != nullptr)) {
    fail();
    return nullptr;
  }
  size_t whole = (length + 8) & ~size_t{7};
  void* room = arena.take(sizeof(Tally));
  auto* text = static_cast<char*>(arena.take(whole));
  TallyList& list = entry != nullptr ? old_list : new_list;
  if (room == nullptr || text == nullptr || !classes.room() || !list.add(static_cast<Tally*>(room))) {
    fail();
    return nullptr;
  }
  std::memset(text + whole - 8, 0, 8);
  std::memcpy(text, answer, length);
  auto* t = new (room) Tally{ANSENT{}, entry, record, position, folded,
                             static_cast<uint16_t>(length), l.question};
  t->entry.text = text;
  classes.fill(classes.place(hash, same), ItemSlot<Tally>{hash, t});
  return t;
}

void Worker::count(const Batch& b, int i) {
  const Line& l = b.lines[i];
  QNREC* record = b.records[i];
  bool skip = counted;
  if (!l.same_user || (l.question == 1 && !counted)) {
    skip = seen(record, l.uid, l.uid_length, l.uid_hash, l.question == 1);
    counted = skip || l.question == 1;
  }
  if (skip || failed) return;
  Tally* t = tally_of(record, l, b.texts + l.answer_at);
  if (t == nullptr) return;
  ++t->entry.total;
  if (l.sex != 'F') ++t->entry.male;
  if (l.paid == 'P') ++t->entry.paid;
}

// Counts the worker's users' lines of every batch the calling thread has
// passed on, block after block as the file is read; the last worker to
// finish a batch gives it back to its reader.
void Worker::run(Handoff* handoffs, int readers, long blocks, Split& split) {
  all_blocks = blocks;
  for (long k = 0; k < blocks; ++k) {
    done = k + 1;
    int r = static_cast<int>(k % readers);
    Handoff& h = handoffs[r];
    End end;
    do {
      long n = taken[r];
      h.wait_until([&] { return split.halt || h.sequenced > n; });
      if (split.halt) return;
      Batch& b = h.batches[n % kBatches];
      int good = b.end == End::kBadLine ? b.count - 1 : b.count;
      for (int i = 0; i < good; ++i, ++position) {
        // The user look-up of a line of its own some lines ahead is asked for.
        if (i + kAhead < good) {
          const Line& ahead = b.lines[i + kAhead];
          if (ahead.shard == shard && !ahead.same_user)
            if (const UserSet* users = set_of(b.records[i + kAhead], false))
              users->table.prefetch(ahead.uid_hash);
        }
        if (b.lines[i].shard == shard) count(b, i);
      }
      end = b.end;
      taken[r] = n + 1;
      if (--b.left == 0) h.advance(h.counted);
      if (failed) {
        split.failed = true;
        for (int t = 0; t < readers; ++t) handoffs[t].wake();
        return;
      }
    } while (end == End::kNone);
    if (end != End::kBlockDone) return;
  }
}

bool Reader::hand_on(End end) {
  Batch* b = current();
  if (b == nullptr) return false;
  b->end = end;
  batch = nullptr;
  if (counting != nullptr) {
    counted_end = counting->count_batch(first_block, *b);
    return end == End::kNone || end == End::kBlockDone;
  }
  handoff->advance(handoff->filled);
  return true;
}

inline void add_counts(ANSENT* to, const ANSENT& from) {
  to->total += from.total;
  to->male += from.male;
  to->paid += from.paid;
}

// Adds the workers' counts to the store: to its entries, and to the entries
// the answers make, in the order of their first counted lines. Those
// answers are put in that order first, so that the look-ups of the ones a
// few places ahead can be asked for.
void merge(Worker* const* workers, int shards) {
  size_t fresh = 0;
  for (int w = 0; w < shards; ++w) {
    const TallyList& list = workers[w]->old_list;
    for (size_t i = 0; i < list.count; ++i) add_counts(list.items[i]->target, list.items[i]->entry);
    fresh += workers[w]->new_list.count;
  }
  auto** order = static_cast<Tally**>(std::malloc((fresh + 1) * sizeof(Tally*)));
  if (order == nullptr) RPTERR("      OUT OF MEMORY ERROR!");
  size_t at[kWorkers] = {};
  for (size_t n = 0; n < fresh; ++n) {
    Tally* next = nullptr;
    int from = 0;
    for (int w = 0; w < shards; ++w) {
      const TallyList& list = workers[w]->new_list;
      if (at[w] == list.count) continue;
      Tally* t = list.items[at[w]];
      if (next == nullptr || t->first < next->first) {
        next = t;
        from = w;
      }
    }
    ++at[from];
    order[n] = next;
  }
  constexpr size_t kNear = 8, kFar = 16;
  for (size_t n = 0; n < fresh; ++n) {
    if (n + kFar < fresh) __builtin_prefetch(order[n + kFar]);
    if (n + kNear < fresh) {
      const Tally* t = order[n + kNear];
      tally::look_ahead(t->record, t->question - 1, 0, t->hash);
    }
    // Equal answers of other workers come later and find the entry the
    // first one made; entries made here are exact, so nothing else does.
    Tally* t = order[n];
    ANSENT* entry = tally::entry_adopt(t->record, t->question - 1, &t->entry, t->length, t->hash);
    if (entry != &t->entry) add_counts(entry, t->entry);
  }
  std::free(order);
  for (int w = 0; w < shards; ++w) workers[w]->arena.keep();
}

}  // namespace

int rdblock::reading_threads = -1;
int rdblock::counting_threads = -1;
bool rdblock::counted_split = false;

void RDRESP() {
  // Only a regular file has lines to read back from its end; a FIFO is not
  // even opened, as that would wait for a writer.
  FILE* file = platform::dos_special(kFile) ? nullptr : platform::dos_fopen(kFile, "rb");
  char message[64];
  if (file == nullptr) {
    std::snprintf(message, sizeof message, "  Can't open %s!", kFile);
    RPTERR(message);
  }
  std::snprintf(message, sizeof message, "   Bad %s file!", kFile);
  std::setvbuf(file, nullptr, _IONBF, 0);
  long size = platform::dos_file_size(file);
  if (size < 0) {
    std::fclose(file);
    RPTERR(message);
  }

  // The threads' state stays where a thread may still use it should the
  // program end through RPTERR while it runs.
  static Handoff* handoffs = new Handoff[kReaders];
  static rdblock::Source* source = new rdblock::Source;
  static Reader* readers[kReaders] = {};
  static Worker* workers[kWorkers] = {};
  static Split* split = new Split;
  static Counter* counter = nullptr;
  source->file = file;
  long data_end = size > 0 ? size - 1 : 0;
  long blocks = rdblock::block_count(data_end);
  auto make_reader = [&](int t) {
    delete readers[t];
    readers[t] = new Reader{&handoffs[t], t, blocks};
    readers[t]->cutter.source = source;
    readers[t]->cutter.data_end = data_end;
  };
  // On one CPU the blocks are cut and counted on this thread: threads
  // would only take turns. With CPUs to spare the counting is split too.
  // Waits spin first only where each thread has a CPU of its own.
  const int cpus = platform::usable_cpus();
  // From kSplitCpus on: three or four readers, the rest counting (at most
  // kShards), one CPU left for this thread.
  int wanted = cpus < 2 ? 0 : cpus < kSplitCpus ? kFewReaders : cpus < 9 ? 3 : kReaders;
  int shards = cpus < kSplitCpus ? 0 : cpus - wanted - 1 < kShards ? cpus - wanted - 1 : kShards;
  if (rdblock::reading_threads >= 0)
    wanted = rdblock::reading_threads < kReaders ? rdblock::reading_threads : kReaders;
  if (rdblock::counting_threads >= 0)
    shards = rdblock::counting_threads < kWorkers ? rdblock::counting_threads : kWorkers;
  if (wanted == 0) shards = 0;

  // One reading of the file; `gave_up` is set when the split counting gave
  // up, the store then as it was but for records found.
  auto attempt = [&](int wanted, int shards, bool& gave_up) -> End {
    gave_up = false;
    delete counter;
    counter = new Counter;
    std::thread reading[kReaders];
    std::thread counting[kWorkers];
    int started = 0, working = 0;
    split->halt = false;
    split->failed = false;
    for (int t = 0; t < kReaders; ++t) {
      handoffs[t].filled = handoffs[t].counted = handoffs[t].sequenced = 0;
      handoffs[t].stop = false;
      handoffs[t].spins = cpus > wanted + shards;
    }
    for (int w = 0; w < shards; ++w) {
      delete workers[w];
      workers[w] = new Worker;
      workers[w]->shard = w;
    }
    auto stop_workers = [&] {
      split->halt = true;
      for (int t = 0; t < kReaders; ++t) handoffs[t].wake();
      for (int w = 0; w < working; ++w) counting[w].join();
      for (int w = 0; w < shards; ++w) {
        delete workers[w];
        workers[w] = nullptr;
      }
      working = 0;
    };
    try {
      for (; working < shards; ++working)
        counting[working] = std::thread(
            [w = working, wanted, blocks] { workers[w]->run(handoffs, wanted, blocks, *split); });
    } catch (const std::system_error&) {
      stop_workers();
      shards = 0;
      for (int t = 0; t < kReaders; ++t) handoffs[t].spins = cpus > wanted;
    }
    // Counting on this thread alone needs readers of its own (below).
    for (int t = 0; wanted > 0 && t < kReaders; ++t) {
      make_reader(t);
      readers[t]->stride = wanted;
      readers[t]->shards = shards > 0 ? static_cast<uint32_t>(shards) : 1;
      if (shards > 0) readers[t]->answer_cap = 0;
    }
    try {
      for (; started < wanted; ++started)
        reading[started] = std::thread([t = started] { readers[t]->run(); });
    } catch (const std::system_error&) {
    }
    End end = End::kBlockDone;
    if (started < wanted || wanted == 0) {
      // No thread to spare: the blocks are cut here, afresh, and counted as
      // they are cut.
      stop_workers();
      shards = 0;
      for (int t = 0; t < started; ++t) {
        handoffs[t].stop = true;
        handoffs[t].wake();
        reading[t].join();
      }
      started = wanted = 0;
      for (int t = 0; t < kSoloReaders; ++t) {
        make_reader(t);
        readers[t]->counting = counter;
      }
      for (long k = 0; k < blocks && end == End::kBlockDone; ++k) {
        Reader& r = *readers[k % kSoloReaders];
        tally::counting_share(k + 1, blocks);
        r.cut(k);
        end = r.counted_end;
      }
    }
    for (long k = 0; shards == 0 && wanted > 0 && k < blocks && end == End::kBlockDone; ++k) {
      int t = static_cast<int>(k % wanted);
      Handoff& h = handoffs[t];
      tally::counting_share(k + 1, blocks);
      do {
        h.wait_until([&] { return h.filled > h.counted; });
        end = counter->count_batch(t, h.batches[h.counted % kBatches]);
        h.advance(h.counted);
      } while (end == End::kNone);
    }
    for (long k = 0; shards > 0 && k < blocks && end == End::kBlockDone && !gave_up; ++k) {
      int t = static_cast<int>(k % wanted);
      Handoff& h = handoffs[t];
      do {
        h.wait_until([&] { return split->failed || h.filled > h.sequenced; });
        if (split->failed) {
          gave_up = true;
          break;
        }
        Batch& b = h.batches[h.sequenced % kBatches];
        end = counter->sequence_batch(t, b);
        b.left = shards;
        h.advance(h.sequenced);
      } while (end == End::kNone);
    }
    if (shards > 0 && !gave_up && end == End::kBlockDone) {
      for (int w = 0; w < working; ++w) counting[w].join();
      working = 0;
      gave_up = split->failed;
      if (!gave_up) {
        // The counting is done: the readers' and workers' tables are given
        // back before the entries are made, so that they are not held together.
        for (int t = 0; t < kReaders; ++t) {
          handoffs[t].stop = true;
          handoffs[t].wake();
        }
        for (int t = 0; t < started; ++t) reading[t].join();
        started = 0;
        for (int t = 0; t < kReaders; ++t) readers[t]->release();
        for (int w = 0; w < shards; ++w) workers[w]->release();
        merge(workers, shards);
      }
    }
    stop_workers();
    for (int t = 0; t < kReaders; ++t) {
      handoffs[t].stop = true;
      handoffs[t].wake();
    }
    for (int t = 0; t < started; ++t) reading[t].join();
    rdblock::counted_split = shards > 0 && !gave_up;
    return end;
  };
  bool gave_up = false;
  End end = attempt(wanted, shards, gave_up);
  if (gave_up) end = attempt(wanted, 0, gave_up);
  tally::counting_share(0, 0);
  if (end == End::kBadLine) RPTERR("   Bad TALPRSPS.TXT file!");
  std::fclose(file);
  if (end == End::kReadError) RPTERR(message);
  PROGDONE();
}
