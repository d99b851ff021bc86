// IMGFILE: reads one picture file and draws it on the hidden page; IMGLOAD
// draws both parts of a picture, IMGSHOW loads and flips it into view, and
// IMGCLOSE fades out and ends graphics. Exports IMGFILE, IMGLOAD, IMGSHOW,
// IMGCLOSE and the globals WID, LEN, IMGSIZ and IMGDIR. Reads the picture
// files NAME1.img and NAME2.img from the current directory, or where the show
// installs its pictures (IMGDIR) when the current directory has no such file.
//
// A picture file is one image in the kit's image layout, numbers 16-bit
// little-endian:
//   0   width - 1 (WID)       2   height - 1 (LEN)
//   4   rows top to bottom, each four plane rows of B = (width + 7) / 8 bytes,
//       planes 3, 2, 1, 0; most significant bit leftmost
//   4 + 4 x B x height   two spare bytes
// IMGSIZ = 6 + 4 x B x height bytes are read, the header again included.
// The left part goes at (12, 5), the right part at (WID + 5, 5), so the right
// part covers the left part's last 8 columns.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "core/core.h"
#include "platform/dos.h"
#include "platform/gfx/graphics.h"
#include "showcase/showcase.h"

#ifndef VELTO_PICTURE_DIR
#define VELTO_PICTURE_DIR "/usr/local/share/velto/showcase"
#endif

int16_t WID = 0;
int16_t LEN = 0;
uint16_t IMGSIZ = 0;
const char* IMGDIR = VELTO_PICTURE_DIR;

namespace {

// Opens a picture file from the current directory or else from IMGDIR. A file
// found in neither is said once on standard error, with the places looked in:
// a show started away from its pictures would otherwise show a blank window
// and say nothing.
FILE* open_picture(const char* name) {
  FILE* file = platform::dos_fopen(name, "rb");
  if (file) return file;
  const int here_error = errno;
  std::string installed;
  if (IMGDIR && *IMGDIR && !std::strchr(name, '/')) {
    installed = std::string(IMGDIR) + "/" + name;
    file = std::fopen(installed.c_str(), "rb");
    if (file) return file;
  }
  static std::set<std::string> reported;
  if (reported.insert(name).second) {
    std::error_code failed;
    const std::filesystem::path cwd = std::filesystem::current_path(failed);
    const std::string here = failed ? std::string(1, '.') : cwd.string();
    std::fprintf(stderr, "showcase: picture file %s: %s in %s", name, std::strerror(here_error),
                 here.c_str());
    if (!installed.empty()) std::fprintf(stderr, ", not found in %s either", IMGDIR);
    std::fputc('\n', stderr);
  }
  return nullptr;
}

}  // namespace

// A missing file draws nothing: the hidden page keeps what it held. A part
// whose size reaches 64 KB, or a file shorter than its size, is not drawn
// either, so nothing is ever read past the file or the buffer.
void IMGFILE(const char* name, int x, int y) {
  FILE* file = open_picture(name);
  if (!file) return;
  uint8_t header[4];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) {
    std::fclose(file);
    return;
  }
  WID = static_cast<int16_t>(header[0] | header[1] << 8);
  LEN = static_cast<int16_t>(header[2] | header[3] << 8);
  IMGSIZ = static_cast<uint16_t>(imagesize(0, 0, WID, LEN));
  if (IMGSIZ == 0xFFFF) {
    std::fclose(file);
    return;
  }
  uint8_t* image = static_cast<uint8_t*>(ALCMEM(IMGSIZ));
  std::fseek(file, 0, SEEK_SET);
  const size_t got = std::fread(image, 1, IMGSIZ, file);
  std::fclose(file);
  if (got == IMGSIZ) {
    setactivepage(EGAPAGW);
    putimage(x, y, image, COPY_PUT);
  }
  std::free(image);
}

void IMGLOAD(const char* name) {
  IMGFILE(SPR("%s1.img", name), 12, 5);
  IMGFILE(SPR("%s2.img", name), WID + 5, 5);
}

// The page drawn on stays the active page, so the slide's text lands on it.
void IMGSHOW(const char* name, int mode_out, int mode_in) {
  IMGLOAD(name);
  EGAFLIP(mode_out, mode_in);
}

void IMGCLOSE() {
  EGAFADE(0);
  EGADINIT();
}
