// The picture converter's library: the part split and placement, round trips
// through the two part files and through PNG, and its refusals.
#include "tools/imgconv/imgparts.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using imgparts::Picture;

// Drives the converter's library with generated pictures, writing part files and PNGs under the
// test directory and reading them back. Tests compare pixels, raw file bytes or the error text,
// since the library reports failure by a false result and a message. The pictures come from
// pattern(), whose indices stay within 0 to 15, and write_indexed_png() supplies PNGs with a
// palette the converter did not write. File names are fixed, so tests that look for a missing or
// unchanged file must mind what was written before.
std::string temp(const std::string& name) { return ::testing::TempDir() + name; }

// A file that can't be opened gives an empty vector, not an error. The refusal test relies on that
// to see that no part was written.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture with every colour in stripes and a diagonal, so any shifted,
// swapped or mirrored column or plane shows.
Picture pattern(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  // Stripes are three columns wide and move by 7 colours a row. At x = 10, y = 3 the colour is (3
  // + 21) % 16 = 8, while x = y gives 15.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(x == y ? 15 : (x / 3 + y * 7) % 16);
  return p;
}

// An indexed 8-bit PNG with a palette of `entries` colours.
void write_indexed_png(const std::string& path, const Picture& p, int entries) {
  // A failed ASSERT here returns from this helper only. The calling test goes on and then fails
  // when it reads the file.
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(entries);
  // Entry i is the grey (i, i, i), unlike the show's colours. A reader that matched by colour
  // would therefore not give back the stored indices.
  for (int i = 0; i < entries; ++i)
    palette[i] = png_color{static_cast<png_byte>(i), static_cast<png_byte>(i), static_cast<png_byte>(i)};
  png_set_PLTE(png, info, palette.data(), entries);
  png_write_info(png, info);
  for (int y = 0; y < p.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&p.pixels[static_cast<size_t>(y) * p.width]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(ImgParts, SplitKeepsPartsBelow64KbAndOverlapsEightColumns) {
  const struct {
    int width;
    int left;
  } cases[] = {{628, 320}, {627, 320}, {320, 168}, {9, 8}, {8, 8}, {100, 56}};
  // The expected left widths are multiples of 8, so the right part, which starts 8 columns before
  // the left one ends, begins on a byte boundary.
  for (const auto& c : cases) {
    const int left = imgparts::left_width(c.width);
    EXPECT_EQ(left, c.left) << c.width;
    // The shared columns are counted in both parts: for 628 the right part is 628 - 320 + 8 = 316
    // wide.
    const int right = c.width - left + imgparts::kOverlap;
    EXPECT_GE(right, imgparts::kOverlap);
    // A part is 6 extra bytes plus four planes of whole bytes per row. Checking at the greatest
    // height covers lower pictures of the same width too.
    EXPECT_LT(6 + 4 * ((left + 7) / 8) * imgparts::kMaxHeight, 65536);
    EXPECT_LT(6 + 4 * ((right + 7) / 8) * imgparts::kMaxHeight, 65536);
  }
}

TEST(ImgParts, PartsPutTogetherAsTheShowPlacesThem) {
  const Picture picture = pattern(628, 345);
  std::string error;
  const std::string name = temp("whole");
  ASSERT_TRUE(imgparts::write_parts(name, picture, error)) << error;
  // The left part's header says 320 - 1; the right part starts 8 columns
  // before its end, at screen column 319 + 5 = 324, picture column 312.
  const std::vector<uint8_t> left = file_bytes(name + "1.img");
  const std::vector<uint8_t> right = file_bytes(name + "2.img");
  // 320 pixels take 40 bytes in a plane row, with four planes and 345 rows.
  ASSERT_EQ(left.size(), 6u + 4 * 40 * 345);
  // The header holds width - 1 and height - 1 as 16-bit numbers, low byte first.
  EXPECT_EQ(left[0] | left[1] << 8, 319);
  EXPECT_EQ(left[2] | left[3] << 8, 344);
  EXPECT_EQ(right[0] | right[1] << 8, 628 - 312 - 1);
  Picture part;
  ASSERT_TRUE(imgparts::decode_part(right, part, error)) << error;
  for (int y = 0; y < 345; y += 17)
    for (int x = 0; x < part.width; ++x) ASSERT_EQ(part.at(x, y), picture.at(312 + x, y)) << x << "," << y;

  Picture back;
  ASSERT_TRUE(imgparts::read_parts(name, back, error)) << error;
  EXPECT_EQ(back.width, 628);
  EXPECT_EQ(back.height, 345);
  EXPECT_EQ(back.pixels, picture.pixels);
}

TEST(ImgParts, PngRoundTripsThroughThePartsByteForByte) {
  // An indexed PNG written by the converter, to parts and back: the same file.
  const Picture picture = pattern(301, 77);
  std::string error;
  const std::string first = temp("round1.png");
  const std::string second = temp("round2.png");
  ASSERT_TRUE(imgparts::write_png(first, picture, error)) << error;
  Picture read;
  ASSERT_TRUE(imgparts::read_png(first, false, read, error)) << error;
  ASSERT_TRUE(imgparts::write_parts(temp("round"), read, error)) << error;
  // Keep these bytes now: the second write_parts below uses the same name and overwrites the file.
  const std::vector<uint8_t> part1 = file_bytes(temp("round1.img"));
  Picture back;
  ASSERT_TRUE(imgparts::read_parts(temp("round"), back, error)) << error;
  ASSERT_TRUE(imgparts::write_png(second, back, error)) << error;
  EXPECT_EQ(back.pixels, picture.pixels);
  EXPECT_EQ(file_bytes(first), file_bytes(second));
  // and the parts made again from that PNG are the same bytes
  ASSERT_TRUE(imgparts::read_png(second, false, read, error)) << error;
  ASSERT_TRUE(imgparts::write_parts(temp("round"), read, error)) << error;
  EXPECT_EQ(file_bytes(temp("round1.img")), part1);
}

TEST(ImgParts, ForeignIndexedPngKeepsItsIndices) {
  const Picture picture = pattern(40, 12);
  write_indexed_png(temp("foreign.png"), picture, 16);
  Picture read;
  std::string error;
  // The optional last argument tells whether the file's palette differs from the show's. It is set
  // on the second read as well, or the true left by the first would remain.
  bool foreign = false;
  ASSERT_TRUE(imgparts::read_png(temp("foreign.png"), false, read, error, &foreign)) << error;
  EXPECT_EQ(read.pixels, picture.pixels);
  EXPECT_TRUE(foreign) << "its grey palette is not the show's";
  ASSERT_TRUE(imgparts::write_png(temp("own.png"), picture, error)) << error;
  ASSERT_TRUE(imgparts::read_png(temp("own.png"), false, read, error, &foreign)) << error;
  EXPECT_FALSE(foreign);
}

TEST(ImgParts, RgbPixelsTakeTheNearestColourOfTheShowsPalette) {
  const struct {
    uint8_t r, g, b;
    uint8_t index;
  } cases[] = {{255, 255, 255, 0}, {0, 0, 0, 15},     {250, 90, 80, 1}, {170, 85, 0, 11},
               {0, 0, 160, 12},    {90, 90, 90, 7},   {180, 170, 175, 8}, {255, 255, 80, 3}};
  const int n = static_cast<int>(std::size(cases));
  // The cases become one row of pixels, three bytes each, so pixel i of the result belongs to
  // cases[i].
  std::vector<uint8_t> rgb;
  for (const auto& c : cases) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = n;
  image.height = 1;
  // An RGB file carries no indices, so read_png has to choose one by colour even though its second
  // argument is false. In this palette white is 0 and black is 15.
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, temp("rgb.png").c_str(), 0, rgb.data(), 0, nullptr));
  Picture read;
  std::string error;
  ASSERT_TRUE(imgparts::read_png(temp("rgb.png"), false, read, error)) << error;
  for (int i = 0; i < n; ++i) EXPECT_EQ(read.pixels[i], cases[i].index) << "case " << i;
}

TEST(ImgParts, RefusesWhatDoesNotFitWithReasonWritesNothing) {
  struct Case {
    int width, height;
    const char* says;
  };
  // One column over 628, one row over 345, and one column short of the 8 that the two parts share.
  const Case cases[] = {{629, 10, "does not fit"}, {100, 346, "does not fit"}, {7, 10, "at least 8"}};
  for (const Case& c : cases) {
    const std::string name = temp("refused" + std::to_string(c.width));
    // A file left by an earlier run would make the check below fail although nothing was written
    // now.
    std::remove((name + "1.img").c_str());
    std::string error;
    EXPECT_FALSE(imgparts::write_parts(name, pattern(c.width, c.height), error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(file_bytes(name + "1.img").empty()) << "no part written";
  }
  // an indexed PNG that uses index 16 has too many colours
  Picture many = pattern(20, 2);
  // Pixel 25 is column 5 of row 1. The palette has 32 entries, so index 16 is valid in the PNG
  // itself and the refusal must come from the converter's limit of 16.
  many.pixels[25] = 16;
  write_indexed_png(temp("many.png"), many, 32);
  Picture read;
  std::string error;
  EXPECT_FALSE(imgparts::read_png(temp("many.png"), false, read, error));
  EXPECT_NE(error.find("too many colours"), std::string::npos) << error;
  // With true the pixels are matched by colour instead of index, so the same file is accepted.
  EXPECT_TRUE(imgparts::read_png(temp("many.png"), true, read, error)) << "mapped by colour: " << error;
}

TEST(ImgParts, DamagedPartsAreReportedNotRead) {
  std::string error;
  Picture part;
  // Four bytes hold the two sizes but not the 6 bytes that even an image without pixels needs.
  const std::vector<uint8_t> header_only = {7, 0, 0, 0};
  EXPECT_FALSE(imgparts::decode_part(header_only, part, error));
  EXPECT_NE(error.find("shorter"), std::string::npos) << error;
  // 0x027F is 639 and 0x015D is 349. Four planes of 80 bytes by 350 rows make 112000 bytes. The
  // data is also missing here, yet the message must name the size limit.
  const std::vector<uint8_t> huge = {0x7F, 0x02, 0x5D, 0x01, 0, 0};  // 640 x 350
  EXPECT_FALSE(imgparts::decode_part(huge, part, error));
  EXPECT_NE(error.find("64 KB"), std::string::npos) << error;
  EXPECT_FALSE(imgparts::read_parts(temp("no-such-picture"), part, error));
  EXPECT_NE(error.find("no-such-picture1.img"), std::string::npos) << error;
}

}  // namespace
