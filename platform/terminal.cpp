// The terminal presenter: shows the active text memory through ncurses (the
// wide-character build) and reads the keyboard through its keypad decoding.
// Code page 437 cells become their Unicode glyphs; PC colours (blue = 1,
// red = 4) become the terminal's ANSI colours (red = 1, blue = 4), bright
// foregrounds as colours 8-15, or as bold where only 8 colours exist; bit 7
// blinks. In mode 7 attributes show as the monochrome adapter shows them:
// invisible, normal, bright, reverse, and underlined for foreground 1. The
// hardware cursor is hidden, an underline or a block. A terminal smaller
// than 80 x 25 is told what the program needs. At the end the full screen is
// left and the display's rows are printed on the normal terminal.
#include <errno.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef bell  // a terminfo capability name, not our bell

#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/presenter.h"
#include "platform/video.h"

namespace platform {
namespace {

constexpr int kEscDelayMs = 25;

int ansi_colour(int pc) { return (pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2 | (pc & 8); }

void append_utf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// ncurses' names of modified cursor keys ("kLFT5" is Ctrl-Left).
uint16_t named_key(const char* name) {
  static const struct {
    const char* prefix;
    uint16_t plain;
  } kNames[] = {{"kLFT", pc::kLeft}, {"kRIT", pc::kRight}, {"kUP", pc::kUp},
                {"kDN", pc::kDown},  {"kHOM", pc::kHome},  {"kEND", pc::kEnd},
                {"kPRV", pc::kPgUp}, {"kNXT", pc::kPgDn},  {"kDC", pc::kDel},
                {"kIC", pc::kIns}};
  if (!name) return 0;
  for (const auto& n : kNames) {
    size_t len = std::strlen(n.prefix);
    if (std::strncmp(name, n.prefix, len) == 0 && name[len] >= '2' && name[len] <= '8' &&
        name[len + 1] == 0)
      return pc_modified_key(n.plain, name[len] - '0');
  }
  return 0;
}

// The PC code of a key ncurses decoded; 0 for keys the PC has no code for.
uint16_t pc_key_for_curses(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(60)) {
    int n = code - KEY_F(0);
    int group = (n - 1) / 12;  // plain, Shift, Ctrl, Ctrl-Shift, Alt
    static const int kModifier[] = {1, 2, 5, 5, 3};
    return pc_function_key((n - 1) % 12 + 1, kModifier[group]);
  }
  switch (code) {
    case KEY_UP: return pc::kUp;
    case KEY_DOWN: return pc::kDown;
    case KEY_LEFT: case KEY_SLEFT: return pc::kLeft;
    case KEY_RIGHT: case KEY_SRIGHT: return pc::kRight;
    case KEY_HOME: case KEY_FIND: case KEY_A1: case KEY_SHOME: return pc::kHome;
    case KEY_END: case KEY_SELECT: case KEY_C1: case KEY_SEND: return pc::kEnd;
    case KEY_PPAGE: case KEY_A3: case KEY_SPREVIOUS: return pc::kPgUp;
    case KEY_NPAGE: case KEY_C3: case KEY_SNEXT: return pc::kPgDn;
    case KEY_B2: return pc::kCentre;
    case KEY_IC: case KEY_SIC: return pc::kIns;
    case KEY_DC: case KEY_SDC: return pc::kDel;
    case KEY_BTAB: return pc::kShiftTab;
    case KEY_ENTER: return pc::kEnter;
    case KEY_BACKSPACE: return pc::kBackspace;
    default: return named_key(keyname(code));
  }
}

class Terminal : public Presenter {
 public:
  explicit Terminal(int colours) : colours_(colours) {}

  int colours() const override { return colours_; }
  bool draws() const override { return true; }

  void draw(const Screen& s) override {
    if (!enter()) return;
    std::memcpy(cells_, s.cells, kTextBytes);
    last_ = s;
    last_.cells = cells_;
    have_last_ = true;
    paint();
  }

  bool input(int timeout_ms, KeySink& sink) override {
    if (!enter()) return false;
    if (!have_last_) draw(current_screen());  // the keys' terminal shows the display
    wtimeout(stdscr, timeout_ms);
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (timeout_ms >= 0 || errno == EINTR) return true;
      // Without a time limit ERR means the terminal is gone, or (should it
      // go on without a hang-up being seen) as good as gone.
      pollfd fd{STDIN_FILENO, POLLIN, 0};
      bool hung_up = poll(&fd, 1, 0) < 0 || (fd.revents & (POLLHUP | POLLERR | POLLNVAL));
      if (hung_up || ++failed_reads_ >= 100) {
        ended_ = true;
        return false;
      }
      return true;
    }
    failed_reads_ = 0;
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        if (have_last_) paint();
      } else if (uint16_t code = pc_key_for_curses(static_cast<int>(ch))) {
        sink.key(code);
      }
      return true;
    }
    std::string bytes;
    append_utf8(bytes, static_cast<char32_t>(ch));
    if (ch == 0x1B) {
      // What follows an Esc at once belongs to it: ncurses has waited the
      // Esc delay already and hands over sequences it does not know byte
      // by byte.
      wtimeout(stdscr, 0);
      for (int i = 0; i < 16; ++i) {
        int more = wget_wch(stdscr, &ch);
        if (more == ERR) break;
        if (more == KEY_CODE_YES) {
          sink.bytes(bytes.data(), bytes.size());
          bytes.clear();
          if (ch == KEY_RESIZE) {
            if (have_last_) paint();
          } else if (uint16_t code = pc_key_for_curses(static_cast<int>(ch))) {
            sink.key(code);
          }
          break;
        }
        append_utf8(bytes, static_cast<char32_t>(ch));
      }
    }
    if (!bytes.empty()) sink.bytes(bytes.data(), bytes.size());
    sink.burst_end();
    return true;
  }

  void bell() override {
    if (enter()) beep();
  }

  void finish(const Screen& s) override {
    leave();
    std::string text = screen_rows_text(s.cells);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void emergency() override { leave(); }

 private:
  bool enter() {
    if (entered_) return !ended_;
    entered_ = true;
    std::setlocale(LC_CTYPE, "");
    // The glyphs exist only in Unicode: speak UTF-8 even in a C locale.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
    install_signal_handlers();
    set_escdelay(kEscDelayMs);
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
      ended_ = true;
      return false;
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    leaveok(stdscr, FALSE);
    shape_ = tigetstr(const_cast<char*>("Ss"));
    if (shape_ == reinterpret_cast<char*>(-1)) shape_ = nullptr;
    reset_shape_ = tigetstr(const_cast<char*>("Se"));
    if (reset_shape_ == reinterpret_cast<char*>(-1)) reset_shape_ = nullptr;
    return true;
  }

  void leave() {
    if (!entered_ || !screen_ || isendwin()) return;
    if (look_set_ && reset_shape_) putp(reset_shape_);
    curs_set(1);
    endwin();
  }

  void start_colours() {
    if (colours_started_ || !has_colors()) return;
    colours_started_ = true;
    start_color();
    // Pair 0 is black on black, so every pair is fg * 8 + bg.
    assume_default_colors(COLOR_BLACK, COLOR_BLACK);
    sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 128;
    int foregrounds = sixteen_ ? 16 : 8;
    for (int fg = 0; fg < foregrounds; ++fg)
      for (int bg = 0; bg < 8; ++bg)
        if (fg || bg) init_pair(static_cast<short>(fg * 8 + bg), static_cast<short>(ansi_colour(fg)),
                                static_cast<short>(ansi_colour(bg)));
  }

  // The rendition of one cell.
  void rendition(uint8_t ch, uint8_t attr, bool mono, cchar_t& cell) {
    attr_t a = A_NORMAL;
    short pair = 0;
    char32_t glyph = cp437_unicode(ch);
    if (mono || !has_colors()) {
      if ((attr & 0x77) == 0) {
        glyph = U' ';  // the monochrome adapter shows nothing here
      } else if ((attr & 0x77) == 0x70) {
        a |= A_REVERSE;
      } else if ((attr & 0x07) == 0x01) {
        a |= A_UNDERLINE;
      }
      if ((attr & 0x77) != 0 && (attr & 0x08)) a |= A_BOLD;
      if (mono && colours_started_) pair = 7 * 8;
    } else {
      int fg = attr & 0x0F;
      int bg = attr >> 4 & 7;
      if (!sixteen_ && (fg & 8)) {
        a |= A_BOLD;
        fg &= 7;
      }
      pair = static_cast<short>(fg * 8 + bg);
    }
    if (attr & 0x80) a |= A_BLINK;
    wchar_t text[2] = {static_cast<wchar_t>(glyph), 0};
    setcchar(&cell, text, a, pair, nullptr);
  }

  void paint() {
    const Screen& s = last_;
    if (!s.monochrome) start_colours();
    werase(stdscr);
    if (LINES < kTextRows || COLS < kTextColumns) {
      paint_too_small();
      return;
    }
    cchar_t row[kTextColumns];
    for (int r = 0; r < kTextRows; ++r) {
      for (int c = 0; c < kTextColumns; ++c) {
        const uint8_t* cell = s.cells + (r * kTextColumns + c) * 2;
        rendition(cell[0], cell[1], s.monochrome, row[c]);
      }
      mvwadd_wchnstr(stdscr, r, 0, row, kTextColumns);
    }
    CursorLook look = cursor_look(s.cursor_start, s.cursor_end, s.monochrome ? 14 : 8);
    bool inside = s.cursor_column >= 0 && s.cursor_column < kTextColumns && s.cursor_row >= 0 &&
                  s.cursor_row < kTextRows;
    if (!inside) look = CursorLook::Hidden;
    if (look != CursorLook::Hidden) wmove(stdscr, s.cursor_row, s.cursor_column);
    show_cursor(look);
    wrefresh(stdscr);
  }

  void paint_too_small() {
    char size[64];
    std::snprintf(size, sizeof size, "This one is %d x %d: please make it larger.", COLS, LINES);
    attrset(colours_started_ ? A_BOLD | COLOR_PAIR(7 * 8) : A_BOLD);
    mvaddstr(0, 0, "This program needs a terminal of at least 80 x 25 characters.");
    mvaddstr(1, 0, size);
    attrset(A_NORMAL);
    show_cursor(CursorLook::Hidden);
    wrefresh(stdscr);
  }

  void show_cursor(CursorLook look) {
    if (look == look_ && look_set_) return;
    look_ = look;
    look_set_ = true;
    if (look == CursorLook::Hidden) {
      curs_set(0);
      return;
    }
    curs_set(look == CursorLook::Block ? 2 : 1);
    // Where the terminal can set the cursor's shape: 4 steady underline, 2 steady block.
    if (shape_) putp(tiparm(shape_, look == CursorLook::Block ? 2 : 4));
  }

  int colours_;
  bool entered_ = false;
  bool ended_ = false;
  SCREEN* screen_ = nullptr;
  bool colours_started_ = false;
  bool sixteen_ = false;
  char* shape_ = nullptr;
  char* reset_shape_ = nullptr;
  CursorLook look_ = CursorLook::Underline;
  bool look_set_ = false;
  uint8_t cells_[kTextBytes] = {};
  Screen last_;
  bool have_last_ = false;
  int failed_reads_ = 0;  // blocking reads in a row that gave nothing
};

// A terminal ncurses can drive: known to terminfo and able to address the
// cursor. Returns its colours, or -1 when it is none.
int probe() {
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return -1;
  const char* cup = tigetstr(const_cast<char*>("cup"));
  int colours = tigetnum(const_cast<char*>("colors"));
  del_curterm(cur_term);
  if (!cup || cup == reinterpret_cast<const char*>(-1)) return -1;
  return colours < 0 ? 0 : colours;
}

}  // namespace

int probe_terminal_colours() {
  static int colours = -2;
  if (colours == -2) colours = probe();
  return colours < 0 ? 0 : colours;
}

std::unique_ptr<Presenter> make_terminal_presenter() {
  static int probed = probe();
  if (probed < 0) return nullptr;
  return std::make_unique<Terminal>(probed);
}

}  // namespace platform
