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
// a read error when it comes to it.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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
constexpr int kReaders = 2;   // reading threads, at most
constexpr int kSpins = 4000;  // pauses, some hundred microseconds

enum class End { kNone, kBlockDone, kBadLine, kReadError };

struct Batch {
  int count = 0;
  End end = End::kNone;
  size_t used = 0;
  Line lines[kLines];
  char texts[kTexts + kLineMax + kSlack];  // answers
};

// Each reading thread has batches of its own, which go round: it fills
// `filled` % kBatches while the counter counts `counted` % kBatches. A thread that finds nothing to do
// waits a little before it sleeps, as the other hands on a batch about every
// tenth of a millisecond and waking a sleeping thread takes longer.
struct Handoff {
  Batch batches[kBatches];
  std::atomic<long> filled{0};
  std::atomic<long> counted{0};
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
  struct AnswerSlot {
    uint32_t hash;
    uint32_t number;  // the answer's number + 1; 0 when the slot is free
    bool used() const { return number != 0; }
  };
  struct Kept {
    uint32_t key;
    uint32_t at;      // in `kept_texts`
    uint32_t length;
  };
  HashTable<AnswerSlot> answers;
  Kept* kept = nullptr;
  uint32_t kept_count = 0, kept_room = 0;
  char* kept_texts = nullptr;
  size_t texts_used = 0, texts_room = 0;
  BlockReader cutter;

  ~Reader() {
    names.release();
    answers.release();
    std::free(kept);
    std::free(kept_texts);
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

  // `fresh` is set when the answer gets a new number.
  uint32_t answer_number(uint32_t key, const char* answer, size_t length, uint32_t text_hash,
                         bool& fresh) {
    uint32_t hash = text_hash ^ (key * 0x9E3779B1u);
    auto same = [&](const AnswerSlot& slot) {
      const Kept& k = kept[slot.number - 1];
      return k.key == key && k.length == length &&
             same_bytes(answer, kept_texts + k.at, length);
    };
    if (const AnswerSlot* slot = answers.find(hash, same)) return slot->number - 1;
    fresh = true;
    if (kept_count == kAnswers || !keep_room(length)) return kNoAnswer;
    uint32_t number = kept_count++;
    kept[number] = Kept{key, static_cast<uint32_t>(texts_used), static_cast<uint32_t>(length)};
    char* text = kept_texts + texts_used;
    size_t whole = (length + 8) & ~size_t{7};
    std::memset(text + (whole - 8), 0, 8);
    std::memcpy(text, answer, length);
    texts_used += whole;
    answers.add(AnswerSlot{hash, number + 1});  // keep_room made the room
    return number;
  }

  // Room for one more answer of `length` characters.
  bool keep_room(size_t length) {
    if (!answers.room(1024)) return false;
    if (kept_count == kept_room) {
      uint32_t wider = kept_room == 0 ? 512 : kept_room * 2;
      auto* more = static_cast<Kept*>(std::realloc(kept, wider * sizeof(Kept)));
      if (more == nullptr) return false;
      kept = more;
      kept_room = wider;
    }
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
    Batch* b = current();
    if (b == nullptr) return false;
    Line& l = b->lines[b->count++];
    std::memcpy(l.name, text, 8);
    size_t shown = length < 11 ? length : 11;
    std::memcpy(l.progress, text, shown);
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
    l.same_user = number != kNoNumber && number == last_number_of_user &&
                  f.uid_length == last_uid_length &&
                  std::memcmp(last_uid, f.uid, static_cast<size_t>(f.uid_length)) == 0;
    std::memset(l.uid, 0, sizeof l.uid);
    std::memcpy(l.uid, f.uid, static_cast<size_t>(f.uid_length));
    l.uid_hash = 0;  // the line before's, which the store holds already
    if (!l.same_user) {
      l.uid_hash = tally::uid_hash(f.uid, l.uid_length);
      std::memcpy(last_uid, f.uid, static_cast<size_t>(f.uid_length));
      last_uid_length = f.uid_length;
      last_number_of_user = number;
    }
    size_t answer_length = length > 45 ? length - 45 : 0;
    // The folded hash finds the answer's entry in the store: the counter
    // needs it for an answer met for the first time or without a number,
    // and works it out itself for the rare number whose first line was
    // not counted.
    bool fresh = number == kNoNumber;
    l.answer_number = number == kNoNumber
                          ? kNoAnswer
                          : answer_number(uint32_t{number} << 5 | l.question, text + 45,
                                          answer_length,
                                          tally::uid_hash(text + 45, answer_length), fresh);
    l.answer_hash = fresh ? tally::answer_hash(text + 45, answer_length) : 0;
    char* answer = b->texts + b->used;
    std::memcpy(answer, text + 45, answer_length);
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
    tally::look_ahead(record, l.question - 1, l.same_user ? 0 : l.uid_hash,
                      entry != nullptr ? 0 : l.answer_hash);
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

}  // namespace

int rdblock::reading_threads = -1;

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

  // The threads' state stays where a reading thread may still use it
  // should the program end through RPTERR while it runs.
  static Handoff* handoffs = new Handoff[kReaders];
  static rdblock::Source* source = new rdblock::Source;
  static Reader* readers[kReaders] = {};
  static Counter* counter = nullptr;
  delete counter;
  counter = new Counter;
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
  // would only take turns. Waits spin first only where each thread has a
  // CPU of its own.
  const int cpus = platform::usable_cpus();
  int wanted = cpus < 2 ? 0 : kReaders;
  if (rdblock::reading_threads >= 0)
    wanted = rdblock::reading_threads < kReaders ? rdblock::reading_threads : kReaders;
  std::thread reading[kReaders];
  int started = 0;
  for (int t = 0; t < kReaders; ++t) {
    handoffs[t].filled = handoffs[t].counted = 0;
    handoffs[t].stop = false;
    handoffs[t].spins = cpus > wanted;
    make_reader(t);
    readers[t]->stride = wanted;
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
    for (int t = 0; t < started; ++t) {
      handoffs[t].stop = true;
      handoffs[t].wake();
      reading[t].join();
    }
    started = wanted = 0;
    for (int t = 0; t < kReaders; ++t) {
      make_reader(t);
      readers[t]->counting = counter;
    }
    for (long k = 0; k < blocks && end == End::kBlockDone; ++k) {
      Reader& r = *readers[k % kReaders];
      r.cut(k);
      end = r.counted_end;
    }
  }
  for (long k = 0; wanted > 0 && k < blocks && end == End::kBlockDone; ++k) {
    int t = static_cast<int>(k % wanted);
    Handoff& h = handoffs[t];
    do {
      h.wait_until([&] { return h.filled > h.counted; });
      end = counter->count_batch(t, h.batches[h.counted % kBatches]);
      h.advance(h.counted);
    } while (end == End::kNone);
  }
  for (int t = 0; t < kReaders; ++t) {
    handoffs[t].stop = true;
    handoffs[t].wake();
  }
  for (int t = 0; t < started; ++t) reading[t].join();
  if (end == End::kBadLine) RPTERR("   Bad TALPRSPS.TXT file!");
  std::fclose(file);
  if (end == End::kReadError) RPTERR(message);
  PROGDONE();
}
