// MAIN: the slideshow's driver. Shows the title, then the menu, and runs the
// four topics' scripts slide by slide: by key (1-4 pick a topic, any other key
// or a timeout advances, Esc goes back to the menu, 5 or Esc on the menu ends)
// or unattended with "/a [seconds]". Reads the picture files demottl, demomen,
// demom1 ... democre (NAME1.img and NAME2.img) from the current directory.
// Returns the exit status: 0 at the normal end, 2 without a graphics display.
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "platform/gfx/graphics.h"
#include "screen/screen.h"
#include "showcase/showcase.h"

namespace {

// Palette index lists of the colour effects.
const int16_t kListA[] = {8, 9, 10, 11, 14, 5, 3};
const int16_t kListB[] = {10, 14, 9};
const int16_t kListC[] = {14};
const int16_t kListD[] = {9};

using namespace keycode;
constexpr int kMaxSlideSeconds = 3276;  // the largest time whose wait count fits 16 bits

void flip() { EGAFLIP(4, 5); }
void show(const char* picture) { IMGSHOW(picture, 4, 5); }

// Each topic's script: runs one step; returns false when the step was the last
// one, which shows the menu loaded by the step before.
bool topic1(int step) {
  switch (step) {
    case 0: show("demom3"); IMGTEXT(15, 16, DEMOM3); IMGLOAD("demom3a"); return true;
    case 1: flip(); IMGTEXT(15, 16, DEMOM3A); IMGLOAD("demom3b"); return true;
    case 2: flip(); IMGTEXT(15, 16, DEMOM3B); IMGLOAD("demom3c"); return true;
    case 3: flip(); IMGTEXT(15, 16, DEMOM3C); IMGLOAD("demom3d"); return true;
    case 4: flip(); IMGTEXT(15, 16, DEMOM3D); IMGLOAD("demomen"); return true;
    default: flip(); return false;
  }
}

bool topic2(int step) {
  switch (step) {
    case 0: show("demom4"); IMGTEXT(15, 16, DEMOM4); IMGLOAD("demom4a"); return true;
    case 1:
      SETCYCLE(kListB, 3, 1, 12);
      flip();
      IMGTEXT(15, 12, DEMOM4A);
      PALCYCLE(kListB, 1, 250, 10, 2, 12, 1);
      IMGTEXT(15, -1, DEMOM4A1);
      PALCYCLE(kListC, 1, 250, 10, 2, 12, 1);
      IMGTEXT(15, -1, DEMOM4A2);
      PALCYCLE(kListD, 1, 250, 10, 1, 12, 1);
      return true;
    case 2:
      EGAFADE(4);
      SETCYCLE(kListB, 3, 0, 0);
      IMGLOAD("demom4b");
      SETCYCLE(kListA, 7, 1, 15);
      flip();
      IMGTEXT(15, 16, DEMOM4B);
      PALCYCLE(kListA, 7, 100, AUTODLAY, 1, 15, 0);
      return true;
    case 3:
      EGAFADE(4);
      SETCYCLE(kListA, 7, 0, 0);
      show("demom4c"); IMGTEXT(15, 16, DEMOM4C); IMGLOAD("demom4d");
      return true;
    case 4: flip(); IMGTEXT(15, 16, DEMOM4D); IMGLOAD("demom4f"); return true;
    case 5: flip(); IMGTEXT(15, 16, DEMOM4F); IMGLOAD("demom4g"); return true;
    case 6: flip(); IMGTEXT(15, 16, DEMOM4G); IMGLOAD("demomen"); return true;
    default: flip(); return false;
  }
}

bool topic3(int step) {
  switch (step) {
    case 0: show("demom1"); IMGTEXT(15, 100, DEMOM1); IMGLOAD("demom1a"); return true;
    case 1: flip(); IMGTEXT(15, 100, DEMOM1A); IMGLOAD("demom1b"); return true;
    case 2: flip(); IMGTEXT(10, 16, DEMOM1B); IMGLOAD("demom1c"); return true;
    case 3: flip(); IMGTEXT(10, 16, DEMOM1C); IMGLOAD("demom1d"); return true;
    case 4: flip(); IMGTEXT(10, 16, DEMOM1D); IMGLOAD("demom1e"); return true;
    case 5: flip(); IMGTEXT(10, 16, DEMOM1E); IMGLOAD("demom1f"); return true;
    case 6: flip(); IMGTEXT(15, 16, DEMOM1F); IMGLOAD("demom2"); return true;
    case 7: flip(); IMGTEXT(15, 16, DEMOM2); IMGLOAD("demom2a"); return true;
    case 8:
      flip(); IMGTEXT(15, 16, DEMOM2A);
      PALFLASH(9, 1, 120);
      IMGLOAD("demom2a");
      SKIPWAIT = 1;
      return true;
    case 9:
      flip(); IMGTEXT(15, 16, DEMOM2A1);
      PALFLASH(10, 2, 120);
      IMGLOAD("demom2b");
      SKIPWAIT = 1;
      return true;
    case 10: flip(); IMGTEXT(15, 8, DEMOM2B); IMGLOAD("demomen"); return true;
    default: flip(); return false;
  }
}

bool topic4(int step) {
  switch (step) {
    case 0: show("demom4h"); IMGTEXT(15, 16, DEMOM4H); IMGLOAD("democre"); return true;
    case 1: flip(); IMGLOAD("demomen"); return true;
    default: flip(); return false;
  }
}

// Topic 2 keeps a colour substitution in force from its step 1 until its step
// 3; leaving in between would leave the substituted colours in the target
// palette for the slides that follow.
bool substitution_in_force(int topic, int step) { return topic == 2 && (step == 2 || step == 3); }

}  // namespace

int SHOWSTEP(int topic, int step) {
  switch (topic) {
    case 1: return topic1(step);
    case 2: return topic2(step);
    case 3: return topic3(step);
    default: return topic4(step);
  }
}

void SHOWKEY(ShowState& s, int key, int slash_a) {
  if (s.topic == 0 && key >= '1' && key <= '4') {
    s.topic = s.last_topic = key - '0';
    s.step = 0;
  } else if (key == '5') {
    s.topic = -1;
    s.quit = 1;
  } else if (key == kEsc) {
    if (s.topic == 0) {
      s.topic = -1;
      s.quit = 1;
    } else {
      if (substitution_in_force(s.topic, s.step)) std::memcpy(EGAP2B, EGAORG, sizeof EGAP2B);
      s.topic = 0;
      s.step = 0;
    }
  } else if (s.topic == 0) {
    s.topic = ++s.last_topic;
  }

  // Unattended mode: a key turns it off; from the fourth timeout since the
  // start on, every timeout under "/a" turns it on.
  if (AUTOMODE && key != 0) {
    AUTOMODE = 0;
  } else if (slash_a && key == 0) {
    if (++s.idle > 3) AUTOMODE = 1;
  }
}

int MAIN(int argc, char** argv) {
  if (!ISEVGA()) return 2;

  const bool slash_a = argc > 1 && SAMEAS(argv[1], "/a");
  AUTOMODE = 0;
  AUTODLAY = 3200;
  if (slash_a && argc > 2) {
    AUTOMODE = 1;
    // The time is the low 16 bits of the number, held to what the wait count
    // can hold. A negative time (as 65535 or -5 give) would end every wait at
    // once and race through the slides; it is held to 0, which the wait reads
    // as its default of 3200 seconds, the same as "/a 0".
    int16_t seconds = static_cast<int16_t>(static_cast<uint16_t>(std::atol(argv[2]) & 0xFFFF));
    if (seconds < 0) seconds = 0;
    if (seconds > kMaxSlideSeconds) seconds = kMaxSlideSeconds;
    AUTODLAY = seconds;
  }

  EGAINIT();
  std::memcpy(EGAORG, EGAP2B, sizeof EGAORG);
  EGAPAGR = 0;
  EGAPAGW = 1;
  show("demottl");
  IMGLOAD("demomen");
  C = static_cast<int16_t>(GENDELAY(AUTODLAY));
  SKIPWAIT = 0;
  if (C != kEsc) {
    flip();
    ShowState s;
    while (!s.quit) {
      if (!SKIPWAIT) C = static_cast<int16_t>(GENDELAY(AUTODLAY));
      SKIPWAIT = 0;
      SHOWKEY(s, C, slash_a);
      settextstyle(SANS_SERIF_FONT, HORIZ_DIR, 1);
      if (s.topic >= 1 && s.topic <= 4) {
        // The last step of a topic shows the menu loaded by the step before.
        if (SHOWSTEP(s.topic, s.step)) {
          ++s.step;
        } else {
          s.topic = 0;
          s.step = 0;
        }
      } else if (s.topic == 0 || s.topic == 5) {
        show("demomen");
        s.topic = 0;
        s.step = 0;
        s.last_topic = 0;
      }
    }
  }
  IMGCLOSE();
  return 0;
}
