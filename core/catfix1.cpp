// CATFIX1: the first context text of a fatal-error report. The library's own
// is empty; a program that wants another defines CATFIX1 in its own sources,
// and this module, holding nothing else, is then left out of the link.
#include "core/core.h"

const char* CATFIX1() { return ""; }
