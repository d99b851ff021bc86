// fatalbox: a test-only program that ends in the fatal-error path, for the
// end-to-end tests in a real terminal.
//   fatalbox catastro WORDS...   CATASTRO with the words as its message
//   fatalbox memory              an allocation the heap refuses (MEMCATA)
//   fatalbox nested              a second fatal error while the first is reported
//   fatalbox message FILE N      reads message 1 of FILE, then message N
//   fatalbox spr                 an SPR result of 80 characters
// It decides colour or monochrome as the programs do (INICOLOR) and draws a
// screen of its own first, so the box is seen exploding over something.
#include <cstring>
#include <string>

#include "core/core.h"
#include "screen/screen.h"

namespace {
bool fail_while_reporting = false;
}

// This program supplies its own first context text, as any program may; in
// "nested" mode asking for it is a fatal error of its own.
const char* CATFIX1() {
  if (fail_while_reporting) CATASTRO("SECOND ERROR WHILE REPORTING");
  return "";
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  INICOLOR();
  CURSIZ(0);
  SSTATR(0x17);
  PRINTF("\f");
  PRAT(2, 1, "fatalbox: %s", mode.c_str());
  if (mode == "catastro") {
    std::string words;
    for (int i = 2; i < argc; ++i) words += (i > 2 ? " " : "") + std::string(argv[i]);
    CATASTRO("%s", words.c_str());
  }
  if (mode == "memory") {
    ALCBUDGET = 1000;
    ALCMEM(1001);
  }
  if (mode == "nested") {
    fail_while_reporting = true;
    CATASTRO("FIRST ERROR");
  }
  if (mode == "message" && argc > 3) {
    INIMSG(200);
    OPNMSG(argv[2]);
    PRAT(2, 3, "message 1: %s", RAWMSG(1));
    RAWMSG(static_cast<int>(std::strtol(argv[3], nullptr, 10)));
  }
  if (mode == "spr") SPR("%s%s", "0123456789012345678901234567890123456789",
                         "0123456789012345678901234567890123456789");
  PRAT(2, 5, "usage: fatalbox catastro WORDS | memory | nested | message FILE N | spr");
  return 2;
}
