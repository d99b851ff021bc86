// The text display's memory and the BIOS video state: text_memory,
// video_mode, the cursor position and shape (services 0Fh, 02h/03h, 01h), and
// current_screen for the presenter. The memories start blank: spaces in
// white on black.
#include "platform/video.h"

#include <cstdlib>
#include <cstring>

#include "platform/presenter.h"

namespace platform {
namespace {

uint8_t colour_memory[kTextBytes];
uint8_t mono_memory[kTextBytes];

// Each cell is two bytes, the character at the even offset and its attribute after it.
void blank(uint8_t* memory) {
  for (int i = 0; i < kTextBytes; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 0x07;
  }
}

struct VideoState {
  int mode = 0;  // 0: not decided yet
  int forced_mode = 0;
  int column = 0;
  int row = 0;
  bool shape_set = false;
  uint8_t start_line = 0;
  uint8_t end_line = 0;
  // Constructing any VideoState wipes both shared memories, not just this object's fields.
  VideoState() {
    blank(colour_memory);
    blank(mono_memory);
  }
};

// The static is built on the first call, so whichever function runs first also blanks the
// memories.
VideoState& state() {
  static VideoState s;
  return s;
}

}  // namespace

int decide_video_mode(const char* no_color, int colours) {
  // A NO_COLOR that is set but empty counts as unset.
  if (no_color && *no_color) return 7;
  return colours >= 8 ? 3 : 7;
}

uint8_t* text_memory(uint16_t segment) {
  state();  // the memories are blanked before first use
  if (segment == kColourSegment) return colour_memory;
  if (segment == kMonoSegment) return mono_memory;
  return nullptr;
}

int video_mode() {
  VideoState& s = state();
  // The forced mode is never stored in `mode`, so forcing 0 brings back the terminal's own
  // decision.
  if (s.forced_mode) return s.forced_mode;
  if (!s.mode) s.mode = decide_video_mode(std::getenv("NO_COLOR"), display_colours());
  return s.mode;
}

void force_video_mode(int mode) { state().forced_mode = mode; }

void set_cursor_position(int column, int row) {
  state().column = column;
  state().row = row;
}

void get_cursor_position(int& column, int& row) {
  column = state().column;
  row = state().row;
}

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  VideoState& s = state();
  s.shape_set = true;
  s.start_line = start_line;
  s.end_line = end_line;
}

// Until a program sets it, the shape is the adapter's normal underline.
void get_cursor_shape(uint8_t& start_line, uint8_t& end_line) {
  VideoState& s = state();
  // The default shape is worked out at each call and not saved, so it follows a later change of
  // mode.
  if (s.shape_set) {
    start_line = s.start_line;
    end_line = s.end_line;
  } else if (video_mode() == 7) {
    start_line = 11;
    end_line = 12;
  } else {
    start_line = 6;
    end_line = 7;
  }
}

int nearest_256(uint32_t rgb) {
  static constexpr int kCube[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  const int r = static_cast<int>(rgb >> 16 & 0xFF);
  const int g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  auto distance = [&](int r2, int g2, int b2) {
    return (r - r2) * (r - r2) + (g - g2) * (g - g2) + (b - b2) * (b - b2);
  };
  // Index of the closest cube step; the strict comparison keeps the lower one on a tie, so 73h,
  // midway between 5Fh and 87h, gives 1.
  auto level = [](int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
      if (std::abs(kCube[i] - v) < std::abs(kCube[best] - v)) best = i;
    return best;
  };
  const int ri = level(r), gi = level(g), bi = level(b);
  // AA5500h has levels 3, 1 and 0, giving 16 + 108 + 6 = 130.
  int best = 16 + 36 * ri + 6 * gi + bi;
  int best_distance = distance(kCube[ri], kCube[gi], kCube[bi]);
  for (int i = 0; i < 24; ++i) {
    const int grey = 8 + 10 * i;
    // A grey must be strictly closer to replace the cube colour: 555555h is 300 from cube entry 59
    // but 27 from grey 88, so it becomes 240.
    if (distance(grey, grey, grey) < best_distance) {
      best = 232 + i;
      best_distance = distance(grey, grey, grey);
    }
  }
  return best;
}

// With 14 lines a start of 11 is an underline (44 >= 42) and 10 a block (40 < 42).
CursorLook cursor_look(uint8_t start, uint8_t end, int cell_lines) {
  if (start & 0x20) return CursorLook::Hidden;
  if (start > end) return CursorLook::Hidden;
  // An underline covers the cell's last scan line or two.
  return start * 4 >= cell_lines * 3 ? CursorLook::Underline : CursorLook::Block;
}

Screen current_screen() {
  Screen s;
  const int mode = video_mode();
  s.monochrome = mode == 7;
  // This points at the live memory, not a copy, so later writes by the program show through it.
  s.cells = text_memory(s.monochrome ? kMonoSegment : kColourSegment);
  get_cursor_position(s.cursor_column, s.cursor_row);
  get_cursor_shape(s.cursor_start, s.cursor_end);
  return s;
}

void reset_video() {
  VideoState& s = state();
  blank(colour_memory);
  blank(mono_memory);
  // The fresh state also drops the forced and the decided mode, so the next video_mode call reads
  // NO_COLOR and the presenter's colours again.
  s = VideoState();
}

}  // namespace platform
