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

constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonoSegment = 0xB000;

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
// frame (about 16 ms). Waits for keys, delays and the exit draw on their own.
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
