// imgconv: converts slideshow pictures between PNG files and the show's two
// part files NAME1.img and NAME2.img.
//
//   imgconv to-img [--nearest] PICTURE.png NAME   writes NAME1.img and NAME2.img
//   imgconv to-png NAME PICTURE.png                 the whole picture as a PNG
//   imgconv --help | --version                      on standard output, exit 0
//
// An indexed PNG keeps its colour indices 0-15 (their colours on screen are
// the show's palette); other PNGs, or any with --nearest, take the nearest
// colour of the show's palette for each pixel. Exit code 0 on success, 1 when
// the conversion fails (the reason on standard error), 2 for a wrong command.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/imgconv/imgparts.h"
#include "velto_version.h"

namespace {

int usage(FILE* out) {
  std::fputs(
      "usage: imgconv to-img [--nearest] PICTURE.png NAME\n"
      "       imgconv to-png NAME PICTURE.png\n"
      "       imgconv --help | --version\n"
      "to-img writes NAME1.img and NAME2.img, the two parts of a slideshow picture\n"
      "(at most 628 x 345 pixels, 16 colours). An indexed PNG keeps its colour\n"
      "indices 0-15; any other PNG, or any with --nearest, has each pixel mapped to\n"
      "the nearest colour of the show's palette. to-png writes the picture made of\n"
      "the two parts as an indexed PNG in the show's palette.\n",
      out);
  return out == stdout ? 0 : 2;
}

int fail(const std::string& error) {
  std::fprintf(stderr, "imgconv: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
    return usage(stdout);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("imgconv (The Velto BBS utilities) %s\n", VELTO_VERSION);
    return 0;
  }
  if (argc < 2) return usage(stderr);
  const std::string command = argv[1];
  std::string error;
  imgparts::Picture picture;
  if (command == "to-img") {
    bool nearest = false;
    int at = 2;
    if (at < argc && std::strcmp(argv[at], "--nearest") == 0) {
      nearest = true;
      ++at;
    }
    if (argc - at != 2) return usage(stderr);
    bool foreign = false;
    if (!imgparts::read_png(argv[at], nearest, picture, error, &foreign)) return fail(error);
    if (foreign)
      std::fprintf(stderr,
                   "imgconv: %s: its palette differs from the show's; its colour indices are kept "
                   "and show in the show's colours (--nearest maps them by colour)\n",
                   argv[at]);
    if (!imgparts::write_parts(argv[at + 1], picture, error))
      return fail(std::string(argv[at]) + ": " + error);
    return 0;
  }
  if (command == "to-png") {
    if (argc != 4) return usage(stderr);
    if (!imgparts::read_parts(argv[2], picture, error)) return fail(error);
    if (!imgparts::write_png(argv[3], picture, error)) return fail(error);
    return 0;
  }
  return usage(stderr);
}
