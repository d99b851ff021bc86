// Slideshow pictures as their two part files: NAME1.img (the left part) and
// NAME2.img (the right part), each one image in the graphics kit's image
// layout, and PNG files of whole pictures.
//
// A picture is drawn with its left part's top left at screen (12, 5); a left
// part W + 1 pixels wide puts the right part at (W + 5, 5), over the left
// part's last 8 columns. A picture therefore spans at most 628 x 345 pixels
// (to column 639 and row 349), and each part must stay below 65,536 bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace imgparts {

constexpr int kMaxWidth = 628;
constexpr int kMaxHeight = 345;
constexpr int kMinWidth = 8;   // the right part overlaps the left by 8 columns
constexpr int kOverlap = 8;

// The show's target palette (EGA palette values, index 0 white ... 15 black),
// which gives the picture's colour indices their colours (ega::rgb).
extern const uint8_t kTargetPalette[16];

// A picture of colour indices 0-15, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// One image in the kit's layout of columns [x, x + width) of the picture:
// header, plane rows 3, 2, 1, 0 per row with the most significant bit
// leftmost, and the two spare bytes.
std::vector<uint8_t> encode_part(const Picture& picture, int x, int width);
// An image in that layout back into pixels; false with a reason when the
// bytes are too short for the size they declare or the size reaches 64 KB.
bool decode_part(const std::vector<uint8_t>& bytes, Picture& part, std::string& error);

// The width of the left part of a picture `width` pixels wide (a multiple of
// 8 near half, so both parts stay well below 64 KB); the right part is
// width - left + 8 pixels wide.
int left_width(int width);

// Writes NAME1.img and NAME2.img (each through a temporary file, so a failure
// leaves no half-written part). False with a reason when the picture does not
// fit the screen or a file cannot be written.
bool write_parts(const std::string& name, const Picture& picture, std::string& error);
// Reads both parts and puts them together as the show draws them; pixels no
// part covers are black (15).
bool read_parts(const std::string& name, Picture& picture, std::string& error);

// Reading a PNG: an indexed PNG keeps its indices (which must be 0-15)
// unless `nearest` is set; every other PNG, and an indexed one with
// `nearest`, has each pixel mapped to the nearest target palette colour.
// `foreign_palette` (if given) tells whether indices were kept whose colours
// in the file differ from the show's colours for them.
bool read_png(const std::string& path, bool nearest, Picture& picture, std::string& error,
              bool* foreign_palette = nullptr);
// Writes an indexed PNG with the target palette's 16 colours.
bool write_png(const std::string& path, const Picture& picture, std::string& error);

}  // namespace imgparts
