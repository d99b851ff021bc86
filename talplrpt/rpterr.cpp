// The program's ends: RPTERR shows an input or output error in the error
// window (ERRWIN), waits for a key and ends with status 1; FINISH puts the
// screen and the cursor back as they were at start and closes talpolls.mcv;
// RPTALLOC allocates for the tally store and turns an exhausted heap into
// the out-of-memory error; RPTMEM makes every other allocation of the
// program (the response reader's buffers and tables) end the same way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/core.h"
#include "platform/dos.h"
#include "platform/video.h"
#include "screen/screen.h"
#include "talplrpt/talplrpt.h"

void ERRWIN(const char* message) {
  EXPLODETO(WINIMG, 0, 0, 30, 4, 24, 8);
  PROFF(0, 0);
  SSTATR(0x4E);
  LOCATE(25, 10);
  PRINTF("%s", message);
}

void FINISH() {
  SSTATR(7);
  PRINTF(" ");
  LOCATE(0, 24);
  std::memcpy(FRZSEG(), SAVSCN, sizeof SAVSCN);
  UNFREZ();
  CURSIZ(1);
  CLSMSG(QNMBK);
}

// A failed run must not look like a successful one to a script or cron: the
// error window's end is status 1, every normal end stays 0, and a run without
// a terminal gets the window's message on standard error, since FINISH clears
// the window away. The window waits for a key only where the operator can
// see it. Nothing here allocates: it is also the out-of-memory end.
void RPTERR(const char* message) {
  PROGDONE();
  ERRWIN(message);
  if (platform::display_shown()) GETCHC();
  FINISH();
  char note[128];
  std::snprintf(note, sizeof note, "talplrpt: %s", SKIPSP(message));
  platform::note_unattended(note);
  platform::dos_exit(1);
}

void* RPTALLOC(uint16_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) RPTERR("      OUT OF MEMORY ERROR!");
  return block;
}

namespace {

// Kept back from the start so that the out-of-memory end has room to draw
// its window and put the screen back.
void* reserve = nullptr;
constexpr size_t kReserve = 256 * 1024;

void out_of_memory() {
  if (reserve != nullptr) {
    std::free(reserve);
    reserve = nullptr;
    RPTERR("      OUT OF MEMORY ERROR!");
  }
  // Out of memory again on the way out.
  std::fputs("talplrpt: OUT OF MEMORY ERROR!\n", stderr);
  std::_Exit(1);
}

}  // namespace

void RPTMEM() {
  if (reserve == nullptr) reserve = std::malloc(kReserve);
  std::set_new_handler(out_of_memory);
}
