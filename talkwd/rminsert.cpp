// RMINSERT, RMINSERTLEN, RMINSERTDUP, RMUPDATE, RMUPDATELEN, RMUPDATEDUP and
// RMDELETE: the writes to the current record-manager file. The ...DUP forms
// give 0 when the record manager refuses the record as a repeated value of a
// unique key (status 5); every other failure is fatal.
#include "talkwd/talkwd.h"

namespace {

uint16_t record_length() { return RMCUR ? static_cast<uint16_t>(RMCUR->record_length) : 0; }
void* data_or_record(void* data) { return data ? data : (RMCUR ? RMCUR->record : nullptr); }
void* key_buffer() { return RMCUR ? RMCUR->key : nullptr; }
int last_key() { return RMCUR ? RMCUR->last_key : 0; }

}  // namespace

void RMUPDATE(void* data) {
  if (RMCALL(kRmUpdate, data_or_record(data), key_buffer(), last_key(), record_length()) != 0)
    RMFAIL("UPDATE");
}

void RMUPDATELEN(void* data, int length) {
  if (RMCALL(kRmUpdate, data_or_record(data), key_buffer(), last_key(),
             static_cast<uint16_t>(length)) != 0)
    RMFAIL("UPDATE");
}

int RMUPDATEDUP(void* data) {
  int status = RMCALL(kRmUpdate, data_or_record(data), key_buffer(), last_key(), record_length());
  if (status == kRmDuplicate) return 0;
  if (status != 0) RMFAIL("UPDATE");
  return 1;
}

void RMINSERT(void* data) {
  if (RMCALL(kRmInsert, data_or_record(data), key_buffer(), 0, record_length()) != 0)
    RMFAIL("INSERT");
}

void RMINSERTLEN(void* data, int length) {
  if (RMCALL(kRmInsert, data_or_record(data), key_buffer(), 0, static_cast<uint16_t>(length)) != 0)
    RMFAIL("INSERT");
}

int RMINSERTDUP(void* data) {
  int status = RMCALL(kRmInsert, data_or_record(data), key_buffer(), 0, record_length());
  if (status == kRmDuplicate) return 0;
  if (status != 0) RMFAIL("INSERT");
  return 1;
}

void RMDELETE() {
  if (RMCALL(kRmDelete, nullptr, nullptr, last_key(), record_length()) != 0) RMFAIL("DELETE");
}
