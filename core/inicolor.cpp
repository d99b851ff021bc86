// INICOLOR: the colour decision made once at start. The display is
// monochrome when the text screen lives at segment B000h; the host's
// configuration file bbsvelto.mcv, when present in the current directory, may
// override that with the last word of its message 1: "COLOR" for colour,
// "AUTO" to follow the display, anything else for monochrome. Sets COLOR.
// Reads bbsvelto.mcv.
#include "core/core.h"
#include "platform/video.h"
#include "screen/screen.h"

void INICOLOR() {
  const bool mono = FRZSEG() == platform::text_memory(platform::kMonoSegment);
  const int16_t display = mono ? 0 : 1;
  uint8_t find[48];
  if (FINDFST(find, "bbsvelto.mcv", 0) == 0) {
    COLOR = display;
    return;
  }
  INIMSG(100);
  MSGBLK* block = OPNMSG("bbsvelto.mcv");
  COLOR = static_cast<int16_t>(MSGCHOICE(1, "COLOR", "AUTO"));
  if (COLOR == 2) COLOR = display;
  CLSMSG(block);
  RSTMBK();
}
