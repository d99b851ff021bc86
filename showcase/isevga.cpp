// ISEVGA: finds the EGA or VGA display and prepares the graphics driver and
// mode; EGAINIT and EGADINIT start and stop the 640 x 350 16-colour mode.
// Exports ISEVGA, EGAINIT, EGADINIT and the driver and mode numbers GDRIV and
// GMODE. Reads and writes no files (the kit's driver and font are built in).
#include <cstring>

#include "platform/gfx/graphics.h"
#include "showcase/showcase.h"

int16_t GDRIV = 0;
int16_t GMODE = 0;

int ISEVGA() {
  int driver = DETECT;
  int mode = 0;
  GDRIV = 0;
  detectgraph(&driver, &mode);
  GDRIV = static_cast<int16_t>(driver);
  GMODE = static_cast<int16_t>(mode);
  if (GDRIV == EGA || GDRIV == EGA64 || GDRIV == VGA) {
    GMODE = EGAHI;
    return 1;
  }
  return 0;
}

int EGAINIT() {
  int driver = GDRIV;
  int mode = GMODE;
  initgraph(&driver, &mode, nullptr);
  std::memset(EGAP, 0, sizeof EGAP);
  EGAPAL16();
  return 1;
}

void EGADINIT() { closegraph(); }
