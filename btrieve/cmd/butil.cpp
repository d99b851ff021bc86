// butil: the operator's record-manager utility (see btrieve/butil.cpp).
// --help and --version answer here, on standard output.
#include <cstdio>
#include <cstring>

#include "btrieve/butil.h"
#include "velto_version.h"

// Handles --help and --version when either is the sole argument and hands every other command line
// to butil_main, whose result becomes the exit code.
int main(int argc, char** argv) {
  // With argc at 2 the option must stand alone; --help followed by another word goes on to
  // butil_main.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    btrieve::butil_usage(stdout);
    std::printf(
        "The operator's commands for the files of the record manager (load it\n"
        "first with btrieve /P:2048). A failure says what failed with the\n"
        "manager's status number and its meaning and ends with exit code 1;\n"
        "a wrong command line ends with 2. See butil(1), butil-description(5)\n"
        "and butil-sequential(5).\n");
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("butil (The Velto BBS utilities) %s\n", VELTO_VERSION);
    return 0;
  }
  return btrieve::butil_main(argc, argv);
}
