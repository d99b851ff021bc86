// butil: the operator's record-manager utility (see btrieve/butil.cpp).
#include "btrieve/butil.h"

int main(int argc, char** argv) { return btrieve::butil_main(argc, argv); }
