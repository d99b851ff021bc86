// RMQUERY, RMQUERYNP, RMGET, RMOBTAIN and RMNEXTSAME: the keyed reads of the
// current record-manager file. A caller's key is copied into the file's key
// buffer for the length of the key it names; a negative key number means the
// last key number named.
#include <cstring>

#include "talkwd/talkwd.h"

namespace {

int key_length(int key_number) {
  if (key_number < 0 || key_number >= kRmKeys) return 0;
  int length = RMCUR->key_lengths[key_number];
  // Never more than the key buffer holds (a key number the stat reply did
  // not describe has length 0).
  if (length > RMCUR->key_size) length = RMCUR->key_size;
  return length;
}

// The key copy of the keyed reads; gives the key number to send.
int take_key(const void* key, int key_number) {
  if (key != nullptr && RMCUR != nullptr)
    std::memcpy(RMCUR->key, key, static_cast<size_t>(key_length(key_number)));
  if (RMCUR == nullptr) return key_number;
  if (key_number < 0) return RMCUR->last_key;
  RMCUR->last_key = static_cast<int16_t>(key_number);
  return key_number;
}

uint16_t record_length() { return RMCUR ? static_cast<uint16_t>(RMCUR->record_length) : 0; }
void* key_buffer() { return RMCUR ? RMCUR->key : nullptr; }
void* data_or_record(void* data) { return data ? data : (RMCUR ? RMCUR->record : nullptr); }

}  // namespace

int RMQUERY(const void* key, int key_number, int code) {
  int number = take_key(key, key_number);
  int status = RMCALL(code, nullptr, key_buffer(), number, record_length());
  if (status == kRmKeyNotFound || status == kRmEndOfFile) return 0;
  if (status != 0) RMFAIL("QUERY");
  return 1;
}

int RMQUERYNP(int code) {
  int status = RMCALL(code - kRmGetKey, RMCUR ? RMCUR->record : nullptr, key_buffer(),
                      RMCUR ? RMCUR->last_key : 0, record_length());
  if (status == kRmKeyNotFound || status == kRmEndOfFile) return 0;
  if (status != 0) RMFAIL("QUERY-NP");
  return 1;
}

void RMGET(void* data, const void* key, int key_number, int code) {
  int number = take_key(key, key_number);
  if (RMCALL(code, data_or_record(data), key_buffer(), number, record_length()) != 0)
    RMFAIL("GET");
}

int RMOBTAIN(void* data, const void* key, int key_number, int code) {
  int number = take_key(key, key_number);
  int status = RMCALL(code, data_or_record(data), key_buffer(), number, record_length());
  if (status == kRmKeyNotFound || status == kRmEndOfFile) return 0;
  if (status != 0) RMFAIL("OBTAIN");
  return 1;
}

int RMNEXTSAME(void* data, int code) {
  if (RMCUR == nullptr) return RMOBTAIN(data, nullptr, -1, code);
  // The previous key is kept in the record buffer meanwhile, so the caller
  // reads into a buffer of its own.
  size_t length = static_cast<size_t>(key_length(RMCUR->last_key));
  if (length > static_cast<size_t>(RMCUR->record_length))
    length = static_cast<size_t>(RMCUR->record_length);
  std::memcpy(RMCUR->record, RMCUR->key, length);
  if (RMOBTAIN(data, nullptr, -1, code) == 0) return 0;
  // Compared as texts, but never past the saved copy.
  return std::strncmp(reinterpret_cast<const char*>(RMCUR->key),
                      reinterpret_cast<const char*>(RMCUR->record), length) == 0
             ? 1
             : 0;
}
