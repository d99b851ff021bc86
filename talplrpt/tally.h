// The tally store's inside, shared by its modules (patmatch.cpp, qnfind.cpp)
// and the response reader (rdresp.cpp), not by the rest of the program.
//
// The answer patterns' rules, once: "*" matches any run, "@" any one
// character, every other character itself with A to Z folded to lower case.
// PATMATCH applies them; the store's index relies on pattern_kind to file an
// entry text where an answer it matches will look for it. A new wildcard is
// added to both here.
//
// The look-ups for the response reader, which works out lengths and hashes
// ahead on its threads: the texts it passes lie in buffers that may be read
// 8 bytes past their end (the hashes and comparisons take whole words), and
// an answer holds no NUL. uid_hash, answer_hash and answer_same touch no
// shared state; entry_find only reads the store, so several threads may
// call it while no thread changes the store's entries; the other look-ups
// are the counting thread's only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "talplrpt/talplrpt.h"

namespace tally {

constexpr char kAnyRun = '*';
constexpr char kAnyOne = '@';

inline unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

enum class PatternKind {
  kExact,  // no wildcard: matches the answers equal to it after folding
  kFixed,  // "@" but no "*": matches only answers of its own length
  kFree,   // "*": may match answers of any length
};
PatternKind pattern_kind(const char* pattern);

// A user ID of at most 29 characters, in 32 bytes zero past its end; also
// the hash of any text as it stands that may be read 8 bytes past its end.
uint32_t uid_hash(const char* uid, size_t length);
uint32_t answer_hash(const char* answer, size_t length);
// The answer equals the entry text (`length` characters and a NUL) with A
// to Z folded; entry texts lie in whole words of 8 bytes.
bool answer_same(const char* answer, const char* text, size_t length);
// Asks for the memory the look-ups of a line some lines ahead will touch; a
// hash of 0 leaves its look-up out.
void look_ahead(const QNREC* record, int question, uint32_t uid_hash, uint32_t answer_hash);
// USERADD when `add` is set, USERHAS otherwise, for an ID as uid_hash takes it.
bool user_seen(QNREC* record, const char* uid, size_t length, uint32_t hash, bool add);
// ENTFIND for an answer of known length and answer_hash.
ANSENT* entry_find(QNREC* record, int question, const char* answer, size_t length, uint32_t hash);
// The exact entry of the question whose text is `entry`'s folded; when it
// has none, `entry` itself, made elsewhere and kept to the end, added at the
// end of the list (as ADDENTRY adds a text without wildcards, its text is
// used as it stands, in whole words). `hash` is its text's answer_hash.
ANSENT* entry_adopt(QNREC* record, int question, ANSENT* entry, size_t length, uint32_t hash);

}  // namespace tally
