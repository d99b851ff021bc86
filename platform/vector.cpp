// Interrupt vectors (interrupt 21h, service 35h): get_vector. The only one
// the programs look at is 7Bh, the record manager's: its offset is 0033h
// exactly when the manager answers, as its resident part leaves it; every
// other vector reads as 0000:0000.
#include "platform/dos.h"
#include "platform/rmclient.h"

namespace platform {

Vector get_vector(uint8_t number) {
  Vector v;
  if (number == 0x7B && rm_present()) {
    v.segment = 0x0D2A;  // where a resident program would sit
    v.offset = 0x0033;
  }
  return v;
}

}  // namespace platform
