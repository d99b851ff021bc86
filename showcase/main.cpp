// showcase [/a [seconds]]: the EGA/VGA sales slideshow of The Velto BBS.
#include "platform/dos.h"
#include "showcase/showcase.h"

int main(int argc, char** argv) { platform::dos_exit(MAIN(argc, argv)); }
