// State shared by the template editor (edttmpl.cpp) and its key check and
// help window (tmplkey.cpp). Not part of the program's interface.
#pragma once
#include <cstdint>

extern int16_t TMPLQNO;    // current question number: 0 before the first, then 1 to 20
extern int16_t TMPLQUIT;   // set when the help was left with Esc: the run is abandoned
extern int16_t TMPLBACK;   // set by PgUp: show the question before this one

// Shows the help window over the screen, waits for a key and puts the screen
// back; 1 when the key was something other than Esc.
int TMPLHELP();
