// The graphics kit's display: detection (detectgraph), the mode (initgraph,
// closegraph), the hardware palette (setpalette), the pages (setvisualpage,
// setactivepage) and presenting frames in the SDL2 window. Reads and writes
// no files.
//
// Palette entries hold EGA palette register values, 6 bits (egaimage.h gives
// their colours).
//
// The window shows the 640 x 350 picture at the 4:3 shape of an EGA monitor,
// as large as the window allows (black bars where the shapes differ), with
// nearest-pixel scaling. The visible page is converted through the palette at
// every frame, so a palette write shows with the next frame.
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "graphics.h"
#include "platform/gfx/egaimage.h"
#include "platform/video.h"
#include "kit.h"

namespace platform::gfx {

Kit& kit() {
  static Kit state;
  return state;
}

Counters& counters() {
  static Counters state;
  return state;
}

uint64_t now_ns() {
  if (kit().virtual_clock) return kit().virtual_ns;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void mark_dirty() { kit().dirty = true; }

void present_now() {
  Kit& k = kit();
  if (!k.dirty) return;
  k.dirty = false;
  k.last_frame_ns = now_ns();
  if (!k.renderer || !k.texture) return;
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = 0xFF000000u | platform::gfx_ega_rgb(k.palette[i]);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(k.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kHeight; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint8_t* src = k.pages[k.visual][y];
    for (int x = 0; x < kWidth; ++x) row[x] = colours[src[x] & 15];
  }
  SDL_UnlockTexture(k.texture);
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(k.renderer, &out_w, &out_h);
  SDL_Rect target{0, 0, out_w, out_w * 3 / 4};
  if (target.h > out_h) {
    target.h = out_h;
    target.w = out_h * 4 / 3;
  }
  target.x = (out_w - target.w) / 2;
  target.y = (out_h - target.h) / 2;
  SDL_SetRenderDrawColor(k.renderer, 0, 0, 0, 255);
  SDL_RenderClear(k.renderer);
  SDL_RenderCopy(k.renderer, k.texture, nullptr, &target);
  SDL_RenderPresent(k.renderer);
  ++counters().frames;
  if (k.frame_observer) k.frame_observer(k.palette, k.visual);
  k.virtual_ns += k.present_cost_ns;
}

void present_due() {
  Kit& k = kit();
  if (k.dirty && now_ns() - k.last_frame_ns >= kPollFrameNs) present_now();
}

namespace {

// True when `list` (SDL's comma-separated driver list) names `driver`.
bool names_driver(const char* list, const char* driver) {
  if (!list || !driver) return false;
  size_t n = std::strlen(driver);
  for (const char* p = list; *p;) {
    const char* end = std::strchr(p, ',');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (len == n && strncasecmp(p, driver, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// Brings up SDL video when a display is there. SDL2 falls back to its dummy
// or offscreen driver without one; those count only when asked for by name.
bool start_video() {
  Kit& k = kit();
  if (k.video) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Without a Wayland session SDL's Wayland probe only prints complaints on
  // stderr; a show that finds no display must end silently.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool fallback = driver && (strcasecmp(driver, "dummy") == 0 || strcasecmp(driver, "offscreen") == 0);
  if (fallback && !names_driver(std::getenv("SDL_VIDEODRIVER"), driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (SDL_GetNumVideoDisplays() < 1) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  k.video = true;
  return true;
}

void stop_video() {
  Kit& k = kit();
  if (k.texture) SDL_DestroyTexture(k.texture);
  if (k.renderer) SDL_DestroyRenderer(k.renderer);
  if (k.window) SDL_DestroyWindow(k.window);
  k.texture = nullptr;
  k.renderer = nullptr;
  k.window = nullptr;
  if (k.video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  k.video = false;
}

bool open_window() {
  Kit& k = kit();
  k.window = SDL_CreateWindow("The Velto BBS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kWidth, kWidth * 3 / 4, SDL_WINDOW_RESIZABLE);
  if (!k.window) return false;
  k.renderer = SDL_CreateRenderer(k.window, -1, 0);
  if (!k.renderer) k.renderer = SDL_CreateRenderer(k.window, -1, SDL_RENDERER_SOFTWARE);
  if (!k.renderer) return false;
  k.texture = SDL_CreateTexture(k.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
  if (!k.texture) return false;
  SDL_StartTextInput();
  return true;
}

// The EGA's power-on palette: the 16 colours of the text mode.
constexpr uint8_t kDefaultPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                         0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

}  // namespace
}  // namespace platform::gfx

using namespace platform::gfx;

void detectgraph(int* driver, int* mode) {
  if (start_video()) {
    if (driver) *driver = VGA;
    if (mode) *mode = EGAHI;
  } else if (driver) {
    *driver = grNotDetected;
  }
}

void initgraph(int* driver, int* mode, const char* /*path*/) {
  Kit& k = kit();
  if (k.graphics) closegraph();
  std::memset(k.pages, 0, sizeof k.pages);
  std::memcpy(k.palette, kDefaultPalette, sizeof k.palette);
  k.visual = 0;
  k.active = 0;
  k.colour = 15;
  k.x = 0;
  k.y = 0;
  k.text_size = 1;
  k.closed = false;
  k.full_screen = false;
  k.delay_end_ns = 0;
  k.graphics = true;
  bool shown = start_video() && open_window();
  if (!shown) stop_video();
  if (driver) *driver = shown ? VGA : grNotDetected;
  if (mode && shown) *mode = EGAHI;
  open_audio();
  start_keys();
  // A fatal report written to the text display ends graphics first.
  platform::set_graphics_exit(closegraph);
  k.dirty = true;
  present_now();
}

void closegraph() {
  Kit& k = kit();
  if (!k.graphics) return;
  platform::set_graphics_exit(nullptr);
  nosound();
  close_audio();
  stop_keys();
  stop_video();
  k.graphics = false;
  k.dirty = false;
}

void setpalette(int entry, int value) {
  if (entry < 0 || entry > 15) return;
  Kit& k = kit();
  ++counters().palette_writes;
  const uint8_t v = static_cast<uint8_t>(value & 0x3F);
  if (k.palette[entry] != v) {
    k.palette[entry] = v;
    mark_dirty();
  }
}

void setvisualpage(int page) {
  if (page < 0 || page >= kPages) return;
  Kit& k = kit();
  if (k.visual != page) {
    k.visual = page;
    mark_dirty();
  }
}

void setactivepage(int page) {
  if (page < 0 || page >= kPages) return;
  kit().active = page;
}

namespace platform {

bool gfx_has_window() { return gfx::kit().window != nullptr; }

uint8_t gfx_pixel(int page, int x, int y) {
  if (page < 0 || page >= gfx::kPages || x < 0 || x >= gfx::kWidth || y < 0 || y >= gfx::kHeight)
    return 0;
  return gfx::kit().pages[page][y][x];
}

int gfx_palette(int entry) { return entry >= 0 && entry < 16 ? gfx::kit().palette[entry] : -1; }
int gfx_visual_page() { return gfx::kit().visual; }
int gfx_active_page() { return gfx::kit().active; }
int gfx_colour() { return gfx::kit().colour; }
void gfx_position(int& x, int& y) {
  x = gfx::kit().x;
  y = gfx::kit().y;
}

uint32_t gfx_ega_rgb(int value) { return ega::rgb(value); }

void gfx_pump() {
  if (!gfx::kit().graphics) return;
  gfx::handle_events();
  gfx::present_now();
}

GfxCounters gfx_counters() {
  const gfx::Counters& c = gfx::counters();
  GfxCounters out;
  out.palette_writes = c.palette_writes;
  out.frames = c.frames;
  out.tones = c.tones;
  out.delayed_ms = c.delayed_ms;
  return out;
}

void gfx_reset_counters() { gfx::counters() = gfx::Counters{}; }

void gfx_set_virtual_clock(bool on) {
  gfx::Kit& k = gfx::kit();
  k.virtual_clock = on;
  k.virtual_ns = 0;
  k.last_frame_ns = 0;
  k.delay_end_ns = 0;
  k.present_cost_ns = 0;
}

void gfx_set_present_cost(unsigned milliseconds) {
  gfx::kit().present_cost_ns = static_cast<uint64_t>(milliseconds) * 1'000'000;
}

void gfx_set_frame_observer(FrameObserver observer) { gfx::kit().frame_observer = observer; }

uint64_t gfx_clock_ms() { return gfx::now_ns() / 1'000'000; }

}  // namespace platform
