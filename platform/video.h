// The PC's text display, re-made: the two 4,000-byte text memories (colour at
// segment B800h, monochrome at B000h), the video mode decided once at start, and
// the BIOS cursor position and shape. A presenter shows the active memory on the
// terminal (ncurses) or, without one, writes its non-blank rows at exit.
#pragma once
#include <cstdint>

namespace platform {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextBytes = kTextColumns * kTextRows * 2;

// One frame of the display: the lazy presenter draws at most once a frame,
// delays wait in slices of it, and the graphics kit shows a page at most once
// a frame (60 Hz).
constexpr long long kFrameNs = 16'666'667;

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

// The EGA palette value layout (6 bits, rgbRGB): bit 0 blue, 1 green, 2 red
// at two thirds, bits 3, 4, 5 the same at one third, so each channel is
// (2 x high + low) x 55h. The 16 colours of the text display are the
// default palette: 0-5 and 7 as their number, brown (6) 14h, 8-15 38h-3Fh.
constexpr uint8_t kDefaultEgaPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                            0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// 0xRRGGBB of an EGA palette value.
constexpr uint32_t ega_rgb(uint8_t value) {
  auto channel = [value](int high_bit, int low_bit) {
    return static_cast<uint32_t>((2 * (value >> high_bit & 1) + (value >> low_bit & 1)) * 0x55);
  };
  return channel(2, 5) << 16 | channel(1, 4) << 8 | channel(0, 3);
}
// The nearest colour of the 256-colour terminal's 6 x 6 x 6 cube (16-231)
// or grey ramp (232-255), by distance in RGB.
int nearest_256(uint32_t rgb);

// The 4,000-byte text memory behind a segment: B800h the colour one, B000h the
// monochrome one. Any other segment gives null.
uint8_t* text_memory(uint16_t segment);

// BIOS video service 0Fh: 7 (monochrome) when the terminal has no colours or
// NO_COLOR is set, 3 (colour 80 x 25) otherwise. Decided at the first call.
int video_mode();

// BIOS video services 02h/03h on page 0, and 01h (start and end scan line; a
// start line of 20h hides the cursor).
void set_cursor_position(int column, int row);
void get_cursor_position(int& column, int& row);
void set_cursor_shape(uint8_t start_line, uint8_t end_line);
void get_cursor_shape(uint8_t& start_line, uint8_t& end_line);

// The presenter draws lazily: present() draws now if the memory or the cursor
// changed; present_lazily() draws only when the last drawing is older than a
// frame (kFrameNs). Waits for keys, delays and the exit draw on their own.
void present();
void present_lazily();

// A line for the operator when no terminal shows the display (cron, a pipe):
// written to standard error, so a message that a program shows in a window
// and then clears away is not lost on an unattended run. Does nothing while a
// terminal shows the display (it saw the window).
void note_unattended(const char* text);
// True when a terminal shows the display to the operator (false in cron, a
// pipe, or with standard output redirected): a program that would wait for
// the operator to read a message waits only then.
bool display_shown();

// While the graphics kit owns the screen the text display is not drawn. The
// kit registers here how to leave graphics: when the program then writes the
// text display anyway (a fatal-error report), graphics end first and the text
// screen takes the display's place, as a mode switch did on the PC. Null
// clears it.
void set_graphics_exit(void (*leave_graphics)());

}  // namespace platform
