// A picture of what the graphics kit shows (platform::gfx_snapshot_png): the
// visible page through the current hardware palette, written as a 640 x 350
// RGB PNG with libpng. Used by tests and by operators documenting a show.
#include <png.h>

#include <vector>

#include "graphics.h"
#include "kit.h"

namespace platform {

bool gfx_snapshot_png(const char* path) {
  const gfx::Kit& k = gfx::kit();
  std::vector<uint8_t> rgb(static_cast<size_t>(gfx::kWidth) * gfx::kHeight * 3);
  size_t at = 0;
  for (int y = 0; y < gfx::kHeight; ++y)
    for (int x = 0; x < gfx::kWidth; ++x) {
      uint32_t colour = gfx_ega_rgb(k.palette[k.pages[k.visual][y][x] & 15]);
      rgb[at++] = static_cast<uint8_t>(colour >> 16);
      rgb[at++] = static_cast<uint8_t>(colour >> 8);
      rgb[at++] = static_cast<uint8_t>(colour);
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = gfx::kWidth;
  image.height = gfx::kHeight;
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

}  // namespace platform
