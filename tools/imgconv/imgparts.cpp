// The picture parts and PNG files of the slideshow (see imgparts.h): encoding
// and decoding the kit's image layout, splitting a picture into NAME1.img and
// NAME2.img and putting it together again, and reading and writing PNG files
// with libpng. Reads and writes the files it is given.
//
// The image layout, its size rule, its row decoder and the palette's colours
// are the graphics kit's own (platform/gfx/egaimage.h); the encoder here
// writes the two spare bytes as zero.
#include "tools/imgconv/imgparts.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/gfx/egaimage.h"

namespace imgparts {

// A pixel's colour index is a position in this table, so reordering it would change the colours of
// existing parts and the result of nearest_index. The declaration in the header is what gives this
// const array external linkage.
const uint8_t kTargetPalette[16] = {0x3F, 0x3C, 0x3A, 0x3E, 0x39, 0x3D, 0x3B, 0x38,
                                    0x07, 0x04, 0x02, 0x14, 0x01, 0x05, 0x03, 0x00};

namespace {

constexpr uint8_t kBlack = 15;

// Takes the reason from errno as it stands at the time of the call.
std::string system_error(const std::string& path) { return path + ": " + std::strerror(errno); }

// Replaces `bytes` with the whole file. After a failed read it may hold the part read so far, so
// callers must go by the result.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = system_error(path);
    return false;
  }
  bytes.clear();
  uint8_t buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // fread returns 0 both at the end of the file and on an error; only ferror tells the two apart.
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) error = system_error(path);
  return !failed;
}

// Writes all bytes to path + ".tmp" and renames that over `path` only once it is complete, so a
// failed write leaves an existing file as it was.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = system_error(temporary);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may reach the disk only here.
  ok = (std::fclose(file) == 0) && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // The message is built before std::remove, which could change errno.
    error = system_error(path);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// Finds the palette entry with the smallest squared distance in red, green and blue. On a tie the
// lower index wins, since only a strictly smaller distance replaces the best one.
uint8_t nearest_index(uint32_t rgb) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    uint32_t c = ega::rgb(kTargetPalette[i]);
    // The casts come before the subtraction because a difference of unsigned values would wrap
    // instead of going negative.
    long dr = static_cast<long>(rgb >> 16 & 255) - static_cast<long>(c >> 16 & 255);
    long dg = static_cast<long>(rgb >> 8 & 255) - static_cast<long>(c >> 8 & 255);
    long db = static_cast<long>(rgb & 255) - static_cast<long>(c & 255);
    long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

// libpng requires that its error handler does not return. The message goes into the caller's
// string, passed when the png struct was created, and the jump lands at the setjmp in read_png or
// write_png.
void png_failure(png_structp png, png_const_charp message) {
  std::string* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

// Given in place of libpng's default handler, which prints warnings on standard error.
void png_warning_ignored(png_structp, png_const_charp) {}

}  // namespace

// The columns must lie inside the picture and both sizes be at least 1; nothing here checks that.
// The header stores each size less one, low byte first: a width of 320 becomes 319, the bytes 3F
// 01. The buffer starts as zeros, so only set bits need writing and the spare bytes at the end
// stay zero.
std::vector<uint8_t> encode_part(const Picture& picture, int x, int width) {
  const int height = picture.height;
  const int bytes = (width + 7) / 8;
  std::vector<uint8_t> out(static_cast<size_t>(ega::image_bytes(width, height)), 0);
  out[0] = static_cast<uint8_t>((width - 1) & 0xFF);
  out[1] = static_cast<uint8_t>((width - 1) >> 8);
  out[2] = static_cast<uint8_t>((height - 1) & 0xFF);
  out[3] = static_cast<uint8_t>((height - 1) >> 8);
  for (int row = 0; row < height; ++row) {
    uint8_t* planes = &out[4 + static_cast<size_t>(row) * 4 * bytes];
    for (int column = 0; column < width; ++column) {
      const uint8_t colour = picture.at(x + column, row);
      // Column 10 is bit 0x20 of byte 1 in each plane row. With 40 bytes per plane row, colour 5
      // (planes 2 and 0) sets that bit in planes[41] and planes[121].
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (column & 7));
      for (int plane = 3; plane >= 0; --plane)
        if (colour >> plane & 1) planes[(3 - plane) * bytes + column / 8] |= bit;
    }
  }
  return out;
}

bool decode_part(const std::vector<uint8_t>& bytes, Picture& part, std::string& error) {
  if (bytes.size() < 4) {
    error = "too short for an image header";
    return false;
  }
  // The header holds the size less one, so neither dimension can be zero and both can reach 65536.
  const long width = (bytes[0] | bytes[1] << 8) + 1L;
  const long height = (bytes[2] | bytes[3] << 8) + 1L;
  const long size = ega::image_bytes(width, height);
  // Checked before the pixels are allocated, so the sizes a header declares cannot ask for a huge
  // buffer.
  if (size >= 65536) {
    error = "image of " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels reaches 64 KB";
    return false;
  }
  // Only a shortage is an error; bytes after the image are ignored.
  if (static_cast<long>(bytes.size()) < size) {
    error = "shorter (" + std::to_string(bytes.size()) + " bytes) than its image (" +
            std::to_string(size) + " bytes)";
    return false;
  }
  part.width = static_cast<int>(width);
  part.height = static_cast<int>(height);
  part.pixels.assign(static_cast<size_t>(width * height), 0);
  for (long row = 0; row < height; ++row)
    ega::decode_row(&bytes[4], width, row, &part.pixels[static_cast<size_t>(row * width)]);
  return true;
}

int left_width(int width) {
  // Half of the width plus the overlap, rounded up to whole bytes: 628 gives 318, then 320, and
  // the right part gets 628 - 320 + 8 = 316 columns.
  int left = ((width + kOverlap) / 2 + 7) / 8 * 8;
  // Rounding up can pass a narrow picture's edge: width 10 gives 16, cut back to 10, which leaves
  // a right part of 8 columns.
  if (left > width) left = width;
  if (left < kOverlap) left = kOverlap;
  return left;
}

// All checks come before the first write, so a refused picture leaves both files untouched.
bool write_parts(const std::string& name, const Picture& picture, std::string& error) {
  if (picture.width > kMaxWidth || picture.height > kMaxHeight) {
    error = "a picture of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
            " pixels does not fit: at most " + std::to_string(kMaxWidth) + " x " +
            std::to_string(kMaxHeight) + " from its place at (12, 5)";
    return false;
  }
  if (picture.width < kMinWidth || picture.height < 1) {
    error = "a picture must be at least " + std::to_string(kMinWidth) + " pixels wide";
    return false;
  }
  // The layout has four bit planes, so encode_part would silently drop the higher bits of a larger
  // index.
  for (uint8_t colour : picture.pixels)
    if (colour > 15) {
      error = "colour index " + std::to_string(colour) + " used: a picture has 16 colours, 0 to 15";
      return false;
    }
  const int left = left_width(picture.width);
  const int right = picture.width - left + kOverlap;
  // The right part starts 8 columns before the left one ends: for width 628 the parts hold columns
  // 0 to 319 and 312 to 627. It is written only if the left part succeeded.
  return write_file(name + "1.img", encode_part(picture, 0, left), error) &&
         write_file(name + "2.img", encode_part(picture, left - kOverlap, right), error);
}

bool read_parts(const std::string& name, Picture& picture, std::string& error) {
  Picture parts[2];
  for (int i = 0; i < 2; ++i) {
    const std::string path = name + std::to_string(i + 1) + ".img";
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes, error)) return false;
    if (!decode_part(bytes, parts[i], error)) {
      error = path + ": " + error;
      return false;
    }
  }
  const int right_x = parts[0].width - kOverlap;  // where the show puts the right part
  // A right part narrower than the overlap ends before the left one does, hence the maximum.
  picture.width = std::max(parts[0].width, right_x + parts[1].width);
  picture.height = std::max(parts[0].height, parts[1].height);
  // right_x is negative when the left part is narrower than 8 pixels. The copy below relies on
  // this check, as a negative offset would index outside the row.
  if (right_x < 0 || picture.width > kMaxWidth || picture.height > kMaxHeight) {
    error = name + ": the parts do not fit the screen together (" + std::to_string(picture.width) +
            " x " + std::to_string(picture.height) + " pixels)";
    return false;
  }
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, kBlack);
  const int offsets[2] = {0, right_x};
  // The right part is copied second, so its pixels win in the 8 shared columns.
  for (int i = 0; i < 2; ++i)
    for (int y = 0; y < parts[i].height; ++y)
      for (int x = 0; x < parts[i].width; ++x)
        picture.pixels[static_cast<size_t>(y) * picture.width + offsets[i] + x] = parts[i].at(x, y);
  return true;
}

// Decodes the file into rows of one byte (indexed) or three bytes (all others) per pixel, then
// turns each pixel into a palette index. The limits of 628 x 345 are not applied here but in
// write_parts. On failure `picture` may be partly filled.
bool read_png(const std::string& path, bool nearest, Picture& picture, std::string& error,
              bool* foreign_palette) {
  if (foreign_palette) *foreign_palette = false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = system_error(path);
    return false;
  }
  std::string png_error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &png_error, png_failure,
                                           png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    std::fclose(file);
    error = path + ": out of memory";
    return false;
  }
  // These are declared before setjmp because a jump out of libpng skips destructors: a vector
  // created between setjmp and a failing call would not be released properly.
  std::vector<uint8_t> data;
  std::vector<png_bytep> rows;
  int indexed = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;
  png_colorp palette = nullptr;
  int palette_size = 0;
  // setjmp returns 0 at first; a libpng error in any later call comes back here with 1. The
  // handler uses only png, info, file and the message, none of which is reassigned in between.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    error = path + ": not a readable PNG (" + png_error + ")";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (indexed) {
    png_set_packing(png);  // 1, 2 and 4-bit indices to one byte each
    png_get_PLTE(png, info, &palette, &palette_size);
  } else {
    // Together these turn grey, 16-bit and transparent images into plain 8-bit RGB. Alpha is
    // dropped, not blended, so a transparent pixel counts with its stored colour.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  // Must follow the transformations and precede png_get_channels and png_get_rowbytes, which then
  // describe the converted rows.
  png_read_update_info(png, info);
  channels = png_get_channels(png, info);
  // Tested before the buffer is allocated; at the limit, RGB data takes 4096 * 4096 * 3 bytes,
  // about 50 million.
  if (width > 4096 || height > 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels: far too large for a picture (at most " + std::to_string(kMaxWidth) + " x " +
            std::to_string(kMaxHeight) + ")";
    return false;
  }
  const size_t row_bytes = png_get_rowbytes(png, info);
  data.resize(row_bytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = &data[y * row_bytes];
  // Reading the whole image through row pointers lets libpng put interlaced files together as
  // well.
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  // The palette belongs to `info`, so it is copied before the structs are destroyed. With 256
  // entries any index byte has a colour; those beyond the file's palette are black.
  std::vector<uint32_t> colours(256, 0);
  for (int i = 0; i < palette_size && i < 256; ++i)
    colours[i] = static_cast<uint32_t>(palette[i].red) << 16 | palette[i].green << 8 | palette[i].blue;
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);

  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.pixels.assign(static_cast<size_t>(width) * height, 0);
  for (png_uint_32 y = 0; y < height; ++y)
    for (png_uint_32 x = 0; x < width; ++x) {
      const uint8_t* p = &data[y * row_bytes + x * channels];
      uint8_t colour;
      if (indexed && !nearest) {
        if (p[0] > 15) {
          error = path + ": too many colours: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                  ") has palette index " + std::to_string(p[0]) +
                  "; a picture has 16 colours, 0 to 15 (or map by colour with --nearest)";
          return false;
        }
        colour = p[0];
        // Only indices that pixels really use are compared, so a differing but unused palette
        // entry does not set the flag.
        if (foreign_palette && colours[colour] != ega::rgb(kTargetPalette[colour])) *foreign_palette = true;
      } else if (indexed) {
        colour = nearest_index(colours[p[0]]);
      } else {
        colour = nearest_index(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
      }
      picture.pixels[static_cast<size_t>(y) * width + x] = colour;
    }
  return true;
}

// Writes directly to `path`; when libpng reports an error, the unfinished file is removed. The
// pixels must be indices 0 to 15, as the file has 4 bits for each.
bool write_png(const std::string& path, const Picture& picture, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = system_error(path);
    return false;
  }
  std::string png_error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, png_failure,
                                            png_warning_ignored);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    if (png) png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    error = path + ": out of memory";
    return false;
  }
  // Created before setjmp for the same reason as the buffers in read_png.
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(path.c_str());
    error = path + ": " + png_error;
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = ega::rgb(kTargetPalette[i]);
    palette[i].red = static_cast<png_byte>(rgb >> 16);
    palette[i].green = static_cast<png_byte>(rgb >> 8);
    palette[i].blue = static_cast<png_byte>(rgb);
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  // Lets the rows keep one byte per pixel while libpng packs two pixels into each byte of the
  // file.
  png_set_packing(png);
  for (int y = 0; y < picture.height; ++y)
    rows[static_cast<size_t>(y)] =
        const_cast<png_bytep>(&picture.pixels[static_cast<size_t>(y) * picture.width]);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // A full disk may show only when the last buffered bytes are flushed here.
  if (std::fclose(file) != 0) {
    error = system_error(path);
    return false;
  }
  return true;
}

}  // namespace imgparts
