// The presenter's policy, shared by its backends: presenter() chooses the
// backend once; present and present_lazily decide when to draw (now when
// asked and something changed, lazily at most about 60 times a second, so
// output never waits for the terminal); finish_display ends the display at
// exit, once, and emergency_display puts the terminal back from a signal.
// screen_rows_text is the text the display leaves behind.
#include "platform/presenter.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/video.h"

namespace platform {
namespace {

Presenter* current = nullptr;  // never freed: exit handlers still use it
bool finished = false;

struct Drawn {
  bool valid = false;
  uint8_t cells[kTextBytes] = {};
  Screen screen;
} drawn;

long long last_draw_ns = 0;

long long coarse_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

bool is_blank(uint8_t ch) { return ch == ' ' || ch == 0x00 || ch == 0xFF; }

bool row_blank(const uint8_t* cells, int row) {
  for (int col = 0; col < kTextColumns; ++col)
    if (!is_blank(cells[(row * kTextColumns + col) * 2])) return false;
  return true;
}

bool display_blank(const uint8_t* cells) {
  for (int row = 0; row < kTextRows; ++row)
    if (!row_blank(cells, row)) return false;
  return true;
}

bool same_as_drawn(const Screen& s) {
  return drawn.valid && drawn.screen.monochrome == s.monochrome &&
         drawn.screen.cursor_column == s.cursor_column &&
         drawn.screen.cursor_row == s.cursor_row &&
         drawn.screen.cursor_start == s.cursor_start &&
         drawn.screen.cursor_end == s.cursor_end &&
         std::memcmp(drawn.cells, s.cells, kTextBytes) == 0;
}

void at_exit() { finish_display(); }

bool in_test_mode = false;
void (*graphics_exit)() = nullptr;  // set while the graphics kit owns the display

bool on_a_terminal() {
  return !in_test_mode && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

// A text program on a terminal that terminfo cannot drive (TERM=dumb, an
// unknown type, none) would show nothing and still act on keys: it is told,
// and ends before it does anything.
void refuse_unusable_terminal() {
  const char* term = std::getenv("TERM");
  if (term && *term)
    std::fprintf(stderr, "%s: cannot use terminal type '%s'\n", program_invocation_short_name,
                 term);
  else
    std::fprintf(stderr, "%s: cannot use the terminal: TERM is not set\n",
                 program_invocation_short_name);
  finished = true;  // nothing of the display is left to write
  std::exit(2);
}

[[maybe_unused]] const bool registered = [] {
  std::atexit(at_exit);
  return true;
}();

}  // namespace

bool presenter_chosen() { return current != nullptr; }

void enter_test_mode() { in_test_mode = true; }
bool test_mode() { return in_test_mode; }

Presenter& presenter() {
  if (!current) {
    std::unique_ptr<Presenter> chosen;
    if (on_a_terminal()) {
      chosen = make_terminal_presenter();
      if (!chosen) refuse_unusable_terminal();
    }
    if (!chosen) chosen = make_headless_presenter(false);
    current = chosen.release();
  }
  return *current;
}

int display_colours() {
  if (current) return current->colours();
  if (on_a_terminal()) {
    // The first look at the display, at the start of every text program. At
    // the exit of a program that never used the display (butil, say) there
    // is nothing to refuse: the display stays unused.
    int colours = probe_terminal_colours();
    if (colours < 0 && !finished) refuse_unusable_terminal();
    return colours < 0 ? 0 : colours;
  }
  return 16;  // nothing is shown: keep the colour adapter
}

void replace_presenter(std::unique_ptr<Presenter> next) {
  delete current;
  current = next.release();
  drawn.valid = false;
  finished = false;
}

void reset_presenter_clock() { last_draw_ns = 0; }

bool display_shown() { return presenter().draws(); }

void note_unattended(const char* text) {
  if (presenter().draws()) return;
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

bool graphics_active() { return graphics_exit != nullptr; }

void set_graphics_exit(void (*leave_graphics)()) { graphics_exit = leave_graphics; }

void present_now() {
  last_draw_ns = coarse_ns();
  Screen s = current_screen();
  // A display that never showed anything needs no terminal yet.
  if (!presenter_chosen() && display_blank(s.cells)) return;
  if (graphics_active()) {
    // The graphics kit owns the display: text shows once graphics end, which
    // a text display written anyway (a fatal-error report) makes happen.
    void (*leave)() = graphics_exit;
    graphics_exit = nullptr;
    leave();
    if (graphics_active()) return;
  }
  Presenter& p = presenter();
  if (!p.draws() || same_as_drawn(s)) return;
  p.draw(s);
  std::memcpy(drawn.cells, s.cells, kTextBytes);
  drawn.screen = s;
  drawn.screen.cells = drawn.cells;
  drawn.valid = true;
}

void present() { present_now(); }

void present_lazily() {
  if (coarse_ns() - last_draw_ns < kFrameNs) return;
  // A terminal still taking the last frame gets the next one later, with
  // everything that changed meanwhile.
  if (current && current->busy()) {
    last_draw_ns = coarse_ns();  // asked again a frame later
    return;
  }
  present_now();
}

std::string screen_rows_text(const uint8_t* cells) {
  int first = 0;
  int last = kTextRows - 1;
  while (first <= last && row_blank(cells, first)) ++first;
  while (last >= first && row_blank(cells, last)) --last;
  std::string out;
  for (int row = first; row <= last; ++row) {
    int end = kTextColumns;
    while (end > 0 && is_blank(cells[(row * kTextColumns + end - 1) * 2])) --end;
    for (int col = 0; col < end; ++col) out += cp437_utf8(cells[(row * kTextColumns + col) * 2]);
    out += '\n';
  }
  return out;
}

void finish_display() {
  if (finished) return;
  finished = true;
  Screen s = current_screen();
  if (presenter_chosen()) {
    presenter().finish(s);
  } else if (!display_blank(s.cells)) {
    // Nothing was ever shown: the rows go straight to standard output.
    std::string text = screen_rows_text(s.cells);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
}

void emergency_display() {
  if (current) current->emergency();
}

namespace {
void on_fatal_signal(int sig) {
  emergency_display();
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

void install_signal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace platform
