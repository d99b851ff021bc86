// The graphics kit: what the slideshow uses of the BGI kit, re-made over SDL2.
//
// One 640 x 350 mode with 16 colours and two pages. Pages are 8-bit buffers of
// palette indices; only the visible page is turned into colours, through the
// 16-entry hardware palette of 6-bit EGA values, when a frame is presented, so
// a palette change reaches the screen with the next frame whatever is drawn.
// A frame is presented at every delay and every wait for a key, and key polls
// present when no frame has come for 100 ms, so a palette write shows within a
// frame while the program waits and soon while it only polls. Drawing and palette calls
// never present by themselves: a frame always shows what the program had
// finished when it last waited or polled, never half a palette cut.
//
// Keys from the window go into the BIOS key queue (platform/keyboard.h) with
// their PC codes; closing the window is the key "5"; Alt+Enter switches
// between the window and the whole screen.
//
// detectgraph finds a display only when SDL2 can open a real one, or when the
// SDL_VIDEODRIVER variable names the dummy or offscreen driver (tests): SDL2
// falls back to those on its own when there is no display, and a show must not
// run unseen. Headless tests set SDL_VIDEODRIVER=dummy, SDL_AUDIODRIVER=dummy
// and SDL_RENDER_DRIVER=software.
#pragma once
#include <cstdint>

// Driver and mode numbers, text style and put operation as the kit defines them.
constexpr int DETECT = 0;
constexpr int EGA = 3;
constexpr int EGA64 = 4;
constexpr int VGA = 9;
constexpr int grNotDetected = -2;
constexpr int EGAHI = 1;   // 640 x 350, 16 colours, two pages (VGA: the same mode number)
constexpr int SANS_SERIF_FONT = 3;
constexpr int HORIZ_DIR = 0;
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;
constexpr int OR_PUT = 2;
constexpr int AND_PUT = 3;
constexpr int NOT_PUT = 4;

// Sets *driver to VGA and *mode to EGAHI when a display is there, otherwise
// *driver to grNotDetected.
void detectgraph(int* driver, int* mode);
// Opens the window (if a display is there) in the 640 x 350 mode: both pages
// cleared to colour 0, page 0 shown and drawn, palette entries at the EGA
// defaults, position (0, 0), colour 15. The path is not used (the driver and
// font are built in). Drawing works in memory even without a display.
void initgraph(int* driver, int* mode, const char* path);
// Closes the window; the program is back on its text display.
void closegraph();

// Hardware palette entry 0-15 := a 6-bit EGA value (bit 0 blue, 1 green, 2 red,
// 3 weak blue, 4 weak green, 5 weak red). Other entries are ignored.
void setpalette(int entry, int value);
void setvisualpage(int page);   // 0 or 1: the page shown
void setactivepage(int page);   // 0 or 1: the page drawn on

// Byte size of an image of the rectangle: 6 + 4 x ((width + 7) / 8) x height;
// 0xFFFF (-1 as a 16-bit value) when it would reach 65,536 bytes or the
// rectangle is empty.
unsigned imagesize(int left, int top, int right, int bottom);
// Copies an image (16-bit width - 1, height - 1, then per row the plane rows
// 3, 2, 1, 0, most significant bit leftmost) onto the active page with its top
// left at (left, top). Nothing at all is drawn when it starts left of column 0
// or its right edge passes column 639; rows outside 0..349 are cut. The
// operation combines image and page colours: copy, xor, or, and, or the
// inverted image (the copy mode replaces the pixels).
void putimage(int left, int top, const void* image, int op);

// Text: the built-in sans-serif stroked font, horizontal. Characters are drawn
// with their top left at the current position, which moves right by each
// character's width; one line is textheight() pixels.
void moveto(int x, int y);
int getx();  // the current position
int gety();
void setcolor(int colour);
void settextstyle(int font, int direction, int size);
void outtext(const char* text);
int textheight(const char* text);
int textwidth(const char* text);

// The run-time library's speaker tone and millisecond wait. The tone plays
// through SDL2 audio, silently when there is no audio device; delay keeps its
// time either way and keeps the window responsive while it waits.
void sound(unsigned frequency_hz);
void nosound();
void delay(unsigned milliseconds);

namespace platform {

// Whether initgraph opened a window (a display was found).
bool gfx_has_window();
// The colour index at (x, y) of a page, and the hardware palette entry.
uint8_t gfx_pixel(int page, int x, int y);
int gfx_palette(int entry);
int gfx_visual_page();
int gfx_active_page();
int gfx_colour();
void gfx_position(int& x, int& y);

// Writes the visible page, through the current hardware palette, as a
// 640 x 350 RGB PNG. False (with errno or a libpng failure) when it cannot.
bool gfx_snapshot_png(const char* path);
// The RGB colour (0xRRGGBB) of a 6-bit EGA palette value.
uint32_t gfx_ega_rgb(int value);

// Presents a frame now if anything shown changed, and handles window events.
void gfx_pump();

// What the kit has done, for tests and benchmarks.
struct GfxCounters {
  uint64_t palette_writes = 0;   // setpalette calls with a valid entry
  uint64_t frames = 0;           // frames presented
  uint64_t tones = 0;            // sound calls
  uint64_t delayed_ms = 0;       // milliseconds asked of delay
};
GfxCounters gfx_counters();
void gfx_reset_counters();

// Test seam: with a virtual clock, delay does not sleep; it adds to the
// counters, moves the virtual time on and still handles events and presents.
// Turning it on starts the virtual time at 0 with frames costing nothing.
void gfx_set_virtual_clock(bool on);
// With the virtual clock: the time every presented frame takes (a large window).
void gfx_set_present_cost(unsigned milliseconds);
// The kit's clock in milliseconds (the virtual time while that is on).
uint64_t gfx_clock_ms();
// Test seam: called with the hardware palette and the visible page at every
// presented frame (null: none).
using FrameObserver = void (*)(const uint8_t* palette, int visual_page);
void gfx_set_frame_observer(FrameObserver observer);
// The tone now sounding, in Hz (0 when quiet).
unsigned gfx_tone_hz();

}  // namespace platform
