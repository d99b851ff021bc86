// The one seam between the re-made PC and the machine it runs on: a presenter
// shows the text display and brings in the keyboard's bytes. The terminal
// backend (terminal.cpp) uses ncurses; the headless one (headless.cpp) draws
// nothing and reads standard input. presenter() picks one, once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What the presenter shows: the active text memory, how to render it, and the
// hardware cursor.
struct Screen {
  const uint8_t* cells = nullptr;  // 80 x 25 character/attribute pairs
  bool monochrome = false;         // render as the monochrome adapter does
  int cursor_column = 0;
  int cursor_row = 0;
  uint8_t cursor_start = 6;  // scan lines; start bit 5 set hides the cursor
  uint8_t cursor_end = 7;
};

enum class CursorLook { Hidden, Underline, Block };
// The look of a BIOS cursor shape on a cell of `cell_lines` scan lines.
CursorLook cursor_look(uint8_t start, uint8_t end, int cell_lines);

// Where a presenter's input goes, in arrival order.
class KeySink {
 public:
  virtual ~KeySink() = default;
  virtual void bytes(const char* data, size_t length) = 0;  // for the key decoder
  virtual void key(uint16_t code) = 0;  // a key the backend decoded itself
  virtual void burst_end() = 0;  // no byte follows the ones given at once
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Number of colours the display can show (0 for none).
  virtual int colours() const = 0;
  // True when draw() shows anything (the headless backend does not).
  virtual bool draws() const = 0;
  virtual void draw(const Screen& screen) = 0;
  // True while the terminal has not yet taken the last frame drawn, as far
  // as the presenter can tell (a slow line): a frame due only to the passing
  // of time waits.
  virtual bool busy() { return false; }
  // Waits up to timeout_ms (negative: without limit) for input and hands
  // what came to `sink`. False once input has ended (nothing more will come).
  virtual bool input(int timeout_ms, KeySink& sink) = 0;
  virtual void bell() = 0;
  // Puts the terminal back and leaves the screen's rows readable there (or,
  // headless, writes them to standard output).
  virtual void finish(const Screen& screen) = 0;
  // From a signal handler: puts the terminal back, nothing more.
  virtual void emergency() = 0;
};

// The presenter in use, chosen at the first call: the terminal one when
// standard input and output are terminals that ncurses can drive.
Presenter& presenter();
// Replaces the presenter (tests); the old one is dropped without finishing.
void replace_presenter(std::unique_ptr<Presenter> next);
// True once presenter() has chosen.
bool presenter_chosen();

std::unique_ptr<Presenter> make_terminal_presenter();  // null when it cannot
// Colours of the terminal on standard output, without taking it over (0 when
// it has none, -1 when it is no terminal ncurses can drive).
int probe_terminal_colours();
// Colours of the display: the presenter's once chosen, else what it would be.
int display_colours();
// quiet: writes nothing at exit either (tests).
std::unique_ptr<Presenter> make_headless_presenter(bool quiet);
// A presenter reading the given bytes as its whole input (tests).
std::unique_ptr<Presenter> make_scripted_presenter(std::string bytes);

// The rows of an 80 x 25 display from its first non-blank row to its last,
// as UTF-8 lines without trailing blanks, each ending in LF ("" when blank).
std::string screen_rows_text(const uint8_t* cells);

// The current Screen (active memory, mode, cursor), for the presenter.
Screen current_screen();

// Drawing policy: draws now when anything changed since the last drawing.
void present_now();

// The end of the program's display: finishes the presenter once (later calls
// do nothing). Called by dos_exit and at normal exit.
void finish_display();
// Signal path of the same.
void emergency_display();
// Makes SIGINT, SIGTERM, SIGHUP and the crash signals put the terminal back
// (emergency_display) before they end the program as they would have.
void install_signal_handlers();

// The video mode from the environment's NO_COLOR and the display's colours.
int decide_video_mode(const char* no_color, int colours);

// Test mode, set by the tests before anything is shown (testing::reset and
// every test binary at load): the presenter never takes over a terminal, so
// a unit test behaves the same run by hand in a terminal as under ctest.
void enter_test_mode();
bool test_mode();

// True while the graphics kit owns the display (between its start, which
// registers set_graphics_exit, and its end): the text display is not drawn
// and the bell stays silent.
bool graphics_active();

// Between the modules of the re-made PC.
void poll_keys();       // brings in waiting input without blocking
void reset_keyboard();  // empty queue, no pump, input not ended
void reset_input_end();  // a new key source: input not ended
void reset_video();     // blank memories, cursor home, mode undecided
void reset_presenter_clock();
void force_video_mode(int mode);  // 0: decide as usual

}  // namespace platform
