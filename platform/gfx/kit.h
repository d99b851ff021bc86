// Inside the graphics kit: the one kit state shared by its modules, and the
// presenting and event calls they use. Not for the kit's users.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/video.h"

namespace platform::gfx {

constexpr int kWidth = 640;
constexpr int kHeight = 350;
constexpr int kPages = 2;
constexpr uint64_t kFrameNs = platform::kFrameNs;  // the display's one frame time
// A key poll presents only when no frame has come for this long: while the
// show types or runs an effect its delays present every frame, within their
// own time, and polls between them must not add a frame's time on top.
constexpr uint64_t kPollFrameNs = 100'000'000;

struct Kit {
  bool video = false;         // SDL video subsystem up (detectgraph found a display)
  bool graphics = false;      // between initgraph and closegraph
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;

  uint8_t pages[kPages][kHeight][kWidth] = {};
  uint8_t palette[16] = {};   // hardware entries, 6-bit EGA values
  int visual = 0;
  int active = 0;

  int colour = 15;
  int x = 0;
  int y = 0;
  int text_size = 1;

  bool dirty = false;         // something shown changed since the last frame
  uint64_t last_frame_ns = 0;
  uint64_t delay_end_ns = 0;  // where the last delay's time ended (see delay)
  bool virtual_clock = false;
  uint64_t virtual_ns = 0;    // the virtual clock's time
  uint64_t present_cost_ns = 0;  // what a frame costs on the virtual clock
  void (*frame_observer)(const uint8_t* palette, int visual) = nullptr;
  bool skip_text = false;     // the key pressed last was sent as a Ctrl/Alt code
  bool closed = false;        // the window's close was asked for
  bool full_screen = false;   // Alt+Enter took the whole screen
  bool managed = false;       // ... through the window manager
  SDL_Rect windowed{0, 0, 0, 0};  // the window's place before that
};

Kit& kit();
// Monotonic time; the virtual clock's while that is on.
uint64_t now_ns();

// Marks the shown picture changed (drawing on the visible page, palette, page).
// Drawing calls only mark: a frame is presented at waits and key polls, which
// come between the program's operations, so no frame ever shows half a palette
// update or half a page change.
void mark_dirty();
// Presents when something changed: _now at every wait, _due (key polls) only
// when the last frame is at least kPollFrameNs old.
void present_now();
void present_due();
// Handles every waiting window event (keys into the BIOS queue, close, resize).
void handle_events();
// Waits up to timeout_ms for a window event and handles it and the rest.
void wait_events(int timeout_ms);
// Installs and removes the kit's key pump in the BIOS keyboard.
void start_keys();
void stop_keys();

// Audio: opened with the window, closed with it.
void open_audio();
void close_audio();

struct Counters {
  uint64_t palette_writes = 0;
  uint64_t frames = 0;
  uint64_t tones = 0;
  uint64_t delayed_ms = 0;
};
Counters& counters();

}  // namespace platform::gfx
