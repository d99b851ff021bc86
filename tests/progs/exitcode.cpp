// exitcode: a test-only program that ends through the platform's exit with
// the status given as its argument, without ever using the display.
#include <cstdlib>

#include "platform/dos.h"

int main(int argc, char** argv) { platform::dos_exit(argc > 1 ? std::atoi(argv[1]) : 0); }
